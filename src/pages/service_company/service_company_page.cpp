/*
 * Shows the service company's form and logo and runs their buttons. Typed texts are kept in the
 * page beside a mark per field, and shownForm() lays them over the stored record, so that a change
 * of the record refreshes only fields the user has not touched. Typing passes through a length
 * limit into edited(), and saving sends the combined form to the command and shows the checks that
 * failed. The logo comes from the file until an upload or a delete on this page succeeds, and from
 * memory after that. Updates that arrive before the content is built are ignored.
 */
#include "pages/service_company/service_company_page.h"

#include <algorithm>

#include <QBoxLayout>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>

#include "my_app/theme.h"
#include "my_scaffold/icons.h"
#include "pages/routes.h"

namespace {

// Two columns side by side, stacked once the row is narrower than `stackBelow`.
class ResponsiveRow : public QWidget {
public:
    ResponsiveRow(int stackBelow, int spacing)
        : m_stackBelow(stackBelow)
        , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(spacing);
    }
    QBoxLayout* row() const { return m_layout; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The limit itself still counts as wide: with 560, a width of 560 stays side by side and
        // 559 stacks.
        const auto direction = width() < m_stackBelow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        // Setting the direction makes the layout start over, so it is done only when the limit is
        // crossed and not on every resize step.
        if (m_layout->direction() != direction)
            m_layout->setDirection(direction);
    }

private:
    int m_stackBelow;
    QBoxLayout* m_layout;
};

// Makes a wrapping label with a font size in pixels. The page passes an empty text for its labels
// and fills them later, in retranslateUi(), showCheck() or showCount(), so that the wording lives
// in one place.
QLabel* textLabel(const QString& text, int pixelSize, bool bold, const QString& name)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QFrame* divider()
{
    auto* line = new QFrame;
    // The line is the background colour of a widget one pixel high, so a frame of its own would
    // only cover it.
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setStyleSheet(QString("background: %1;").arg(Theme::separator.name()));
    return line;
}

// Of an insertion that would take the text past `max` characters only what fits stays; deleting
// is always possible, also in a stored text that is longer than the field allows.
QString limitInsertion(const QString& before, const QString& now, int& cursor, int max)
{
    // Text within the limit passes, and so does text that did not grow, which is what lets an
    // overlong stored text be shortened step by step.
    if (now.size() <= max || now.size() <= before.size())
        return now;
    // This is the net growth, so a paste over a selection counts only what it adds. With max 10, 8
    // characters before and 12 now, 4 were inserted, 2 fit and 2 are dropped.
    const qsizetype inserted = now.size() - before.size();
    // Zero when the old text is already at or past the limit; then the whole growth is dropped.
    const qsizetype fits = std::max<qsizetype>(0, max - before.size());
    const qsizetype drop = inserted - fits;
    // The inserted text ends at the cursor; its tail is what does not fit.
    const qsizetype from = std::clamp<qsizetype>(cursor - drop, 0, now.size() - drop);
    // The cursor moves back to the end of what was kept. In the example above, a cursor at 7 gives
    // a cut of positions 5 and 6, and the cursor ends at 5.
    cursor = int(from);
    return QString(now).remove(from, drop);
}

// The picture of the logo file, scaled to the logo area's width; none when there is no readable file.
QPixmap readLogoFile(const QString& path, int width, qreal dpr)
{
    QImageReader reader(path);
    // Applies the orientation stored in the picture, which can swap width and height after the
    // scaling below.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Device pixels, so the logo stays sharp on a dense screen: width 240 at a ratio of 1.5 gives
    // 360.
    const int target = qRound(width * dpr);
    // Scaling while decoding avoids holding a large picture in full size. A 1000x500 file becomes
    // 360x180 here; formats that cannot tell their size beforehand are read in full.
    if (size.isValid() && size.width() > 0)
        reader.setScaledSize(QSize(target, std::max(1, qRound(qreal(size.height()) * target / size.width()))));
    QImage image = reader.read();
    if (image.isNull())
        return QPixmap();
    // Catches what the reader did not bring to the target width: a picture of unknown size, or one
    // turned by its orientation, where 360x180 became 180x360.
    if (image.width() != target)
        image = image.scaledToWidth(target, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(image);
    // Makes 360 device pixels count as 240 in the layout. showLogo() divides by the same ratio to
    // get the label's height.
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

} // namespace

ServiceCompanyPage::ServiceCompanyPage(AppContext& ctx, QWidget* parent)
    : ScaffoldPage(ctx, "/ServiceCompany", "/ServiceCompany", parent)
    , m_logoPath(ctx.states.data.storage().getLogoPath())
{
    setObjectName("serviceCompanyPage");
    // The page is the receiver, so the connection ends with it.
    connect(&ctx.states.serviceCompanyState, &Notifier::changed, this, &ServiceCompanyPage::companyChanged);
}

// Starts from the stored record and replaces only the fields marked as edited. An edited field
// that was emptied stays empty here and does not fall back to the stored text.
CompanyForm ServiceCompanyPage::shownForm() const
{
    CompanyForm form = companyFormOf(*shownServiceCompany(m_ctx.states.serviceCompanyState));
    for (std::size_t i = 0; i < form.size(); ++i) {
        if (m_edited[i])
            form[i] = m_typed[i];
    }
    return form;
}

QWidget* ServiceCompanyPage::buildContent()
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName("serviceCompanyScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll = scroll;

    // Taken from shownForm() and not from the record, so texts typed before a rebuild return to
    // the new editors.
    const CompanyForm form = shownForm();
    auto* body = new QWidget;
    body->setObjectName("myServiceCompanyPage");
    body->setStyleSheet(Theme::fieldStyle());
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(12);

    m_title = textLabel(QString(), 22, true, "pageTitle");
    column->addWidget(m_title);
    column->addWidget(divider());
    m_infoHeading = textLabel(QString(), 18, true, "companyInfoHeading");
    column->addWidget(m_infoHeading);

    auto* columns = new ResponsiveRow(kTwoColumnWidth, 24);
    columns->setObjectName("companyForm");
    QVBoxLayout* sides[2] = { new QVBoxLayout, new QVBoxLayout };
    for (QVBoxLayout* side : sides) {
        side->setSpacing(8);
        columns->row()->addLayout(side, 1);
    }
    for (const CompanyFieldInfo& info : companyFields()) {
        // The split follows the order of the enum: fields up to and including Zip go left, later
        // ones right. A new field lands on the side its position gives it.
        QVBoxLayout* side = info.field <= CompanyField::Zip ? sides[0] : sides[1];
        side->addWidget(buildField(info, form[static_cast<std::size_t>(info.field)]));
    }
    // Takes up the spare height at the bottom, so the shorter column keeps its fields at the top
    // instead of spreading them.
    for (QVBoxLayout* side : sides)
        side->addStretch(1);
    column->addWidget(columns);

    m_save = new QPushButton;
    m_save->setObjectName("saveCompany");
    m_save->setStyleSheet(Theme::accentButtonStyle());
    m_save->setCursor(Qt::PointingHandCursor);
    connect(m_save, &QPushButton::clicked, this, &ServiceCompanyPage::save);
    column->addWidget(m_save, 0, Qt::AlignLeft);

    column->addSpacing(8);
    column->addWidget(divider());
    m_logoHeading = textLabel(QString(), 18, true, "companyLogoHeading");
    column->addWidget(m_logoHeading);
    column->addWidget(buildLogoArea());
    column->addStretch(1);
    scroll->setWidget(body);
    // Must come after the form, the save button and the logo area are built, because it writes to
    // widgets from each of them.
    retranslateUi();
    return scroll;
}

void ServiceCompanyPage::retranslateUi()
{
    // The title is the first widget built and stands for the whole content: without it there is
    // nothing to write to yet.
    if (!m_title)
        return;
    const AppLocalizations& tr = m_ctx.tr();
    m_title->setText(tr.serviceCompany());
    m_infoHeading->setText(tr.companyInfo());
    m_logoHeading->setText(tr.companyLogo());
    m_save->setText(tr.save());
    m_delete->setText(tr.delete_());
    m_upload->setText(tr.upload());
    m_logoHint->setText(tr.pleaseAddCompanyLogo());
    m_logoRule->setText(tr.logoFileRule());
    for (const CompanyFieldInfo& info : companyFields()) {
        m_fields[static_cast<std::size_t>(info.field)].label->setText(companyFieldLabel(info.field, tr));
        // Makes the message of a failed check again, so it changes language together with the
        // labels.
        showCheck(info.field);
    }
}

void ServiceCompanyPage::companyChanged()
{
    if (!m_title)
        return;
    const CompanyForm form = shownForm();
    for (const CompanyFieldInfo& info : companyFields()) {
        const auto i = static_cast<std::size_t>(info.field);
        // Typed text wins over the record, so a notification in the middle of typing does not
        // overwrite it.
        if (!m_edited[i])
            setEditorText(info.field, form[i]);
    }
}

void ServiceCompanyPage::setEditorText(CompanyField field, const QString& text)
{
    QWidget* editor = m_fields[static_cast<std::size_t>(field)].editor;
    // Filling the editor from the program must not reach the textChanged handler, which is meant
    // for typing and would mark the field as edited.
    const QSignalBlocker block(editor);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // An unchanged text is not set again, since that would move the cursor and clear the undo
        // history.
        if (line->text() != text) {
            line->setText(text);
            // Shows the beginning of a long text; setText() leaves the cursor at the end.
            line->setCursorPosition(0);
        }
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(editor)) {
        if (multi->toPlainText() != text)
            multi->setPlainText(text);
    }
    showCount(field, text);
}

void ServiceCompanyPage::showCount(CompanyField field, const QString& text)
{
    const int max = companyField(field).maxLength;
    QLabel* counter = m_fields[static_cast<std::size_t>(field)].counter;
    counter->setText(QString("%1/%2").arg(text.size()).arg(max));
    QPalette p = counter->palette();
    // Reads for example "12/50". The error colour needs a text past the limit, which only a stored
    // one can be, as typing is cut to it; exactly 50 of 50 keeps the normal colour.
    p.setColor(QPalette::WindowText, text.size() > max ? Theme::error : Theme::counterText);
    counter->setPalette(p);
}

// The message of a failed check, in the current language, until the field is edited or saved.
void ServiceCompanyPage::showCheck(CompanyField field)
{
    const auto i = static_cast<std::size_t>(field);
    FieldWidgets& w = m_fields[i];
    // Only the fact that the check failed is stored. The wording is made anew from the shown text
    // and the current language.
    const QString message = m_checkFailed[i] ? checkCompanyField(field, shownForm()[i], m_ctx.tr()) : QString();
    w.message->setText(message);
    w.message->setVisible(!message.isEmpty());
    // A style sheet rule on a dynamic property is not evaluated again when the property changes,
    // so the widget has to be unpolished and polished. Doing so only on a real change spares that
    // work on every key press.
    if (w.editor->property("checkFailed").toBool() != m_checkFailed[i]) {
        w.editor->setProperty("checkFailed", m_checkFailed[i]);
        w.editor->style()->unpolish(w.editor);
        w.editor->style()->polish(w.editor);
    }
}

// Builds label, editor, message and counter of one field and stores them in m_fields for the other
// methods. The text is set before the handlers are connected, so filling the editor does not count
// as typing.
QWidget* ServiceCompanyPage::buildField(const CompanyFieldInfo& info, const QString& text)
{
    const auto index = static_cast<std::size_t>(info.field);
    FieldWidgets& w = m_fields[index];
    const QString key = QString::fromLatin1(info.key);
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    w.label = textLabel(QString(), 13, false, "label:" + key);
    QPalette labelPalette = w.label->palette();
    labelPalette.setColor(QPalette::WindowText, Theme::secondaryText);
    w.label->setPalette(labelPalette);
    column->addWidget(w.label);

    // Exactly one of the two is made: a single-line editor for one line, a multi-line editor
    // otherwise. The null one selects the branches below.
    auto* line = info.lines == 1 ? new QLineEdit(text) : nullptr;
    auto* multi = info.lines == 1 ? nullptr : new QPlainTextEdit(text);
    if (line) {
        w.editor = line;
        line->setCursorPosition(0);
    } else {
        w.editor = multi;
        // Tab moves on to the next field, as in the single-line editors, instead of entering a tab
        // character.
        multi->setTabChangesFocus(true);
        multi->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        multi->document()->setDocumentMargin(6);
        // The 2 * 6 is the document margin set above, at top and bottom, and must change with it.
        // For 3 lines with a line spacing of 16 and a frame of 1 this gives 48 + 12 + 2 + 4 = 66
        // pixels.
        const int height = multi->fontMetrics().lineSpacing() * info.lines + 2 * 6 + 2 * multi->frameWidth() + 4;
        multi->setFixedHeight(height);
    }
    w.label->setBuddy(w.editor);
    w.editor->setObjectName("field:" + key);
    // Sets the value showCheck() compares with, so the first failed check is seen as a change.
    w.editor->setProperty("checkFailed", false);
    column->addWidget(w.editor);

    auto* under = new QHBoxLayout;
    under->setContentsMargins(0, 0, 0, 0);
    w.message = textLabel(QString(), 12, false, "check:" + key);
    QPalette errorPalette = w.message->palette();
    errorPalette.setColor(QPalette::WindowText, Theme::error);
    w.message->setPalette(errorPalette);
    w.message->hide();
    under->addWidget(w.message, 1);
    w.counter = textLabel(QString(), 12, false, "counter:" + key);
    w.counter->setWordWrap(false);
    w.counter->setAlignment(Qt::AlignRight | Qt::AlignTop);
    under->addWidget(w.counter, 0, Qt::AlignRight | Qt::AlignTop);
    column->addLayout(under);
    showCount(info.field, text);

    const int max = info.maxLength;
    const CompanyField field = info.field;
    if (line) {
        // textEdited comes from user input only, so the setText() below does not call this handler
        // again.
        connect(line, &QLineEdit::textEdited, this, [this, line, index, max, field](const QString& now) {
            int cursor = line->cursorPosition();
            // The editor already holds the new text, but shownForm() still gives the previous one
            // until edited() stores it. That is how the size of the insertion is found.
            const QString kept = limitInsertion(shownForm()[index], now, cursor, max);
            if (kept != now) {
                line->setText(kept);
                // setText() put the cursor at the end; this returns it to where the kept part of
                // the insertion stops.
                line->setCursorPosition(cursor);
            }
            edited(field, kept);
        });
    } else {
        connect(multi, &QPlainTextEdit::textChanged, this, [this, multi, index, max, field] {
            const QString now = multi->toPlainText();
            const QString before = shownForm()[index];
            // textChanged also fires when the text is set by the program or only its formatting
            // changes. Without this test such a signal would mark the field as edited.
            if (now == before)
                return;
            int cursor = multi->textCursor().position();
            const QString kept = limitInsertion(before, now, cursor, max);
            if (kept != now) {
                // setPlainText() emits textChanged, which would enter this handler again before
                // the shortened text is stored.
                const QSignalBlocker block(multi);
                multi->setPlainText(kept);
                QTextCursor c = multi->textCursor();
                c.setPosition(cursor);
                multi->setTextCursor(c);
            }
            edited(field, kept);
        });
    }
    return box;
}

// Editing a field that failed its check takes the message away until the next "Save".
void ServiceCompanyPage::edited(CompanyField field, const QString& text)
{
    const auto i = static_cast<std::size_t>(field);
    // The text and its mark go in before showCheck(), which reads the form through them.
    m_typed[i] = text;
    m_edited[i] = true;
    m_checkFailed[i] = false;
    showCount(field, text);
    showCheck(field);
}

QWidget* ServiceCompanyPage::buildLogoArea()
{
    // The row stacks below 2 * 240 + 40 = 520 pixels.
    auto* area = new ResponsiveRow(2 * kLogoWidth + 40, 24);
    area->setObjectName("logoArea");

    auto* left = new QVBoxLayout;
    left->setSpacing(10);
    m_logoHint = textLabel(QString(), 14, false, "logoHint");
    left->addWidget(m_logoHint);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_delete = new QPushButton;
    m_delete->setObjectName("deleteLogo");
    m_delete->setStyleSheet(Theme::outlineButtonStyle());
    m_delete->setCursor(Qt::PointingHandCursor);
    connect(m_delete, &QPushButton::clicked, this, &ServiceCompanyPage::deleteLogo);
    buttons->addWidget(m_delete);
    m_upload = new QPushButton;
    m_upload->setObjectName("uploadLogo");
    m_upload->setStyleSheet(Theme::accentButtonStyle());
    m_upload->setCursor(Qt::PointingHandCursor);
    connect(m_upload, &QPushButton::clicked, this, &ServiceCompanyPage::upload);
    buttons->addWidget(m_upload);
    buttons->addStretch(1);
    left->addLayout(buttons);

    auto* rule = new QHBoxLayout;
    rule->setSpacing(6);
    auto* warning = new QLabel;
    warning->setObjectName("logoRuleIcon");
    warning->setPixmap(Icons::icon("warning", Theme::warning, 20).pixmap(20, 20));
    warning->setFixedSize(20, 20);
    rule->addWidget(warning, 0, Qt::AlignTop);
    m_logoRule = textLabel(QString(), 13, false, "logoRule");
    rule->addWidget(m_logoRule, 1);
    left->addLayout(rule);
    left->addStretch(1);
    area->row()->addLayout(left, 1);

    auto* picture = new QLabel;
    picture->setObjectName("logoPicture");
    picture->setFixedWidth(kLogoWidth);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Must be set before showLogo(), which returns at once without a label.
    m_logoLabel = picture;
    showLogo();
    area->row()->addWidget(picture, 0, Qt::AlignTop);
    return area;
}

void ServiceCompanyPage::showLogo()
{
    if (!m_logoLabel)
        return;
    QPixmap shown;
    // Read again on each call, so the picture fits the pixel ratio the page has at that time.
    if (!m_updateImage) {
        shown = readLogoFile(m_logoPath, kLogoWidth, devicePixelRatioF());
    } else if (!m_logo.isNull()) {
        // An uploaded logo is only ever made smaller: 600x300 becomes 240x120, while one 100 wide
        // keeps its size.
        shown = m_logo.width() > kLogoWidth ? m_logo.scaledToWidth(kLogoWidth, Qt::SmoothTransformation) : m_logo;
    }
    m_logoLabel->setPixmap(shown);
    // Without a picture the label collapses to no height. Otherwise its height is in layout
    // pixels: 180 device pixels at a ratio of 1.5 give 120.
    m_logoLabel->setFixedHeight(shown.isNull() ? 0 : qRound(shown.height() / shown.devicePixelRatio()));
}

void ServiceCompanyPage::save()
{
    // The whole form goes to the command, stored texts of untouched fields included.
    const SaveCompanyResult result
        = saveServiceCompany(m_ctx.states.serviceCompanyState, m_ctx.dialogs, m_ctx.tr(), shownForm());
    for (const CompanyFieldInfo& info : companyFields()) {
        const auto i = static_cast<std::size_t>(info.field);
        // An empty message means the field passed, which also clears a failure left from an
        // earlier save.
        m_checkFailed[i] = !result.checkMessages[i].isEmpty();
        showCheck(info.field);
    }
}

void ServiceCompanyPage::upload()
{
    const LogoUpload result = uploadLogo(m_ctx.states.data.storage(), m_ctx.dialogs, m_ctx.tr());
    // An unreadable file after a successful copy leaves the picture as it was.
    if (!result.bytes)
        return;
    m_updateImage = true;
    m_logo = QPixmap();
    // Bytes that cannot be decoded leave m_logo null, and showLogo() then shows no picture.
    m_logo.loadFromData(*result.bytes);
    showLogo();
}

void ServiceCompanyPage::deleteLogo()
{
    // With any other outcome the picture stays as it is.
    if (deleteLogoFile(m_ctx.states.data.storage(), m_ctx.dialogs, m_ctx.tr()) != Outcome::Done)
        return;
    // With this mark and a null m_logo the area stays empty, and the file is not looked at again.
    m_updateImage = true;
    m_logo = QPixmap();
    showLogo();
}

Page* makeServiceCompanyPage(AppContext& ctx)
{
    return new ServiceCompanyPage(ctx);
}
