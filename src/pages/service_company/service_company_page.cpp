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

#include "data/storage_manager.h"
#include "my_app/theme.h"
#include "my_scaffold/icons.h"
#include "pages/routes.h"

namespace {

const QColor kErrorColor(0xD3, 0x2F, 0x2F);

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
        const auto direction = width() < m_stackBelow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        if (m_layout->direction() != direction)
            m_layout->setDirection(direction);
    }

private:
    int m_stackBelow;
    QBoxLayout* m_layout;
};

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
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setStyleSheet(QString("background: %1;").arg(Theme::separator.name()));
    return line;
}

// Of an insertion that would take the text past `max` characters only what fits stays; deleting
// is always possible, also in a stored text that is longer than the field allows.
QString limitInsertion(const QString& before, const QString& now, int& cursor, int max)
{
    if (now.size() <= max || now.size() <= before.size())
        return now;
    const qsizetype inserted = now.size() - before.size();
    const qsizetype fits = std::max<qsizetype>(0, max - before.size());
    const qsizetype drop = inserted - fits;
    // The inserted text ends at the cursor; its tail is what does not fit.
    const qsizetype from = std::clamp<qsizetype>(cursor - drop, 0, now.size() - drop);
    cursor = int(from);
    return QString(now).remove(from, drop);
}

// The picture of the logo file, scaled to the logo area's width; none when there is no readable file.
QPixmap readLogoFile(const QString& path, int width, qreal dpr)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    const int target = qRound(width * dpr);
    if (size.isValid() && size.width() > 0)
        reader.setScaledSize(QSize(target, std::max(1, qRound(qreal(size.height()) * target / size.width()))));
    QImage image = reader.read();
    if (image.isNull())
        return QPixmap();
    if (image.width() != target)
        image = image.scaledToWidth(target, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

const char* kFormStyle = "QLineEdit, QPlainTextEdit { border: 1px solid #BDBDBD; border-radius: 4px;"
                         " background: white; selection-background-color: #00AB84; }"
                         "QLineEdit { padding: 6px 8px; }"
                         "QLineEdit:focus, QPlainTextEdit:focus { border: 1px solid #00AB84; }"
                         "QLineEdit[checkFailed=\"true\"], QPlainTextEdit[checkFailed=\"true\"]"
                         " { border: 1px solid #D32F2F; }"
                         "QPushButton#deleteLogo { background: white; color: #222222; border: 1px solid #BDBDBD;"
                         " border-radius: 4px; padding: 6px 16px; }"
                         "QPushButton#deleteLogo:hover { background: #F4F4F4; }"
                         "QPushButton#deleteLogo:pressed { background: #E6E6E6; }";

} // namespace

ServiceCompanyPage::ServiceCompanyPage(AppContext& ctx, QWidget* parent)
    : ScaffoldPage(ctx, "/ServiceCompany", "/ServiceCompany", parent)
    , m_logoPath(StorageManager::getLogoPath())
{
    setObjectName("serviceCompanyPage");
    connect(&ctx.states.serviceCompanyState, &Notifier::changed, this, &ServiceCompanyPage::rebuildBody);
}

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
    if (coveredByAnotherRoute({ "/ServiceCompany" })) {
        m_showsNoRefresh = true;
        m_scroll = nullptr;
        return noRefreshWidget();
    }
    auto* scroll = new QScrollArea;
    scroll->setObjectName("serviceCompanyScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The light theme's own thumb is hard to see on white; this one can be found and dragged.
    scroll->verticalScrollBar()->setStyleSheet(
        "QScrollBar:vertical { background: transparent; width: 12px; margin: 0; }"
        "QScrollBar::handle:vertical { background: #BDBDBD; border-radius: 4px; min-height: 32px; margin: 2px; }"
        "QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed { background: #8E8E8E; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }");
    // After a rebuild the body grows in steps (the form may fall back to one column only once it
    // has its width), so the old position is set again at each step until it can be reached.
    QScrollBar* bar = scroll->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (!m_restoringScroll)
            return;
        bar->setValue(m_scrollValue);
        if (max >= m_scrollValue)
            m_restoringScroll = false;
    });
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        // While restoring, only a change that is not the range cutting the old position counts.
        if (m_restoringScroll && (bar->maximum() < m_scrollValue || value == m_scrollValue))
            return;
        m_restoringScroll = false;
        m_scrollValue = value;
    });
    // Whatever the user does with the bar ends the restoring.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { m_restoringScroll = false; });
    m_scroll = scroll;
    rebuildBody();
    return scroll;
}

void ServiceCompanyPage::rebuildBody()
{
    if (!m_scroll)
        return;
    // Where the user had scrolled to survives the rebuild.
    m_restoringScroll = true;
    if (QWidget* old = m_scroll->takeWidget()) {
        // A button of the old body may be the one whose click got us here.
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(buildBody());
}

QWidget* ServiceCompanyPage::buildBody()
{
    const AppLocalizations& tr = m_ctx.tr();
    const CompanyForm form = shownForm();

    auto* body = new QWidget;
    body->setObjectName("myServiceCompanyPage");
    body->setStyleSheet(kFormStyle);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(12);

    column->addWidget(textLabel(tr.serviceCompany(), 22, true, "pageTitle"));
    column->addWidget(divider());
    column->addWidget(textLabel(tr.companyInfo(), 18, true, "companyInfoHeading"));

    auto* columns = new ResponsiveRow(kTwoColumnWidth, 24);
    columns->setObjectName("companyForm");
    QVBoxLayout* sides[2] = { new QVBoxLayout, new QVBoxLayout };
    for (QVBoxLayout* side : sides) {
        side->setSpacing(8);
        columns->row()->addLayout(side, 1);
    }
    for (const CompanyFieldInfo& info : companyFields()) {
        QVBoxLayout* side = info.field <= CompanyField::Zip ? sides[0] : sides[1];
        side->addWidget(buildField(info, form[static_cast<std::size_t>(info.field)]));
    }
    for (QVBoxLayout* side : sides)
        side->addStretch(1);
    column->addWidget(columns);

    auto* save = new QPushButton(tr.save());
    save->setObjectName("saveCompany");
    save->setStyleSheet(Theme::accentButtonStyle());
    save->setCursor(Qt::PointingHandCursor);
    connect(save, &QPushButton::clicked, this, &ServiceCompanyPage::save);
    column->addWidget(save, 0, Qt::AlignLeft);

    column->addSpacing(8);
    column->addWidget(divider());
    column->addWidget(textLabel(tr.companyLogo(), 18, true, "companyLogoHeading"));
    column->addWidget(buildLogoArea());
    column->addStretch(1);
    return body;
}

QWidget* ServiceCompanyPage::buildField(const CompanyFieldInfo& info, const QString& text)
{
    const auto index = static_cast<std::size_t>(info.field);
    const QString key = QString::fromLatin1(info.key);
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* label = textLabel(companyFieldLabel(info.field, m_ctx.tr()), 13, false, "label:" + key);
    QPalette labelPalette = label->palette();
    labelPalette.setColor(QPalette::WindowText, QColor(0x55, 0x55, 0x55));
    label->setPalette(labelPalette);
    column->addWidget(label);

    QWidget* editor = nullptr;
    auto* line = info.lines == 1 ? new QLineEdit(text) : nullptr;
    auto* multi = info.lines == 1 ? nullptr : new QPlainTextEdit(text);
    if (line) {
        editor = line;
        line->setCursorPosition(0);
    } else {
        editor = multi;
        multi->setTabChangesFocus(true);
        multi->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        multi->document()->setDocumentMargin(6);
        const int height = multi->fontMetrics().lineSpacing() * info.lines + 2 * 6 + 2 * multi->frameWidth() + 4;
        multi->setFixedHeight(height);
    }
    editor->setObjectName("field:" + key);
    editor->setProperty("checkFailed", m_checkFailed[index]);
    column->addWidget(editor);

    auto* under = new QHBoxLayout;
    under->setContentsMargins(0, 0, 0, 0);
    auto* message = textLabel(QString(), 12, false, "check:" + key);
    QPalette errorPalette = message->palette();
    errorPalette.setColor(QPalette::WindowText, kErrorColor);
    message->setPalette(errorPalette);
    if (m_checkFailed[index])
        message->setText(checkCompanyField(info.field, text, m_ctx.tr()));
    message->setVisible(!message->text().isEmpty());
    under->addWidget(message, 1);
    auto* counter = textLabel(QString(), 12, false, "counter:" + key);
    counter->setWordWrap(false);
    counter->setAlignment(Qt::AlignRight | Qt::AlignTop);
    under->addWidget(counter, 0, Qt::AlignRight | Qt::AlignTop);
    column->addLayout(under);

    const int max = info.maxLength;
    const CompanyField field = info.field;
    const auto showCount = [counter, max](const QString& t) {
        counter->setText(QString("%1/%2").arg(t.size()).arg(max));
        QPalette p = counter->palette();
        p.setColor(QPalette::WindowText, t.size() > max ? kErrorColor : QColor(0x75, 0x75, 0x75));
        counter->setPalette(p);
    };
    showCount(text);
    // Editing a field that failed its check takes the message away until the next "Save".
    const auto afterEdit = [this, field, editor, message, showCount](const QString& t) {
        showCount(t);
        if (editor->property("checkFailed").toBool()) {
            editor->setProperty("checkFailed", false);
            editor->style()->unpolish(editor);
            editor->style()->polish(editor);
            message->clear();
            message->hide();
        }
        edited(field, t);
    };
    if (line) {
        connect(line, &QLineEdit::textEdited, this, [this, line, index, max, afterEdit](const QString& now) {
            int cursor = line->cursorPosition();
            const QString kept = limitInsertion(shownForm()[index], now, cursor, max);
            if (kept != now) {
                line->setText(kept);
                line->setCursorPosition(cursor);
            }
            afterEdit(kept);
        });
    } else {
        connect(multi, &QPlainTextEdit::textChanged, this, [this, multi, index, max, afterEdit] {
            const QString now = multi->toPlainText();
            const QString before = shownForm()[index];
            if (now == before)
                return;
            int cursor = multi->textCursor().position();
            const QString kept = limitInsertion(before, now, cursor, max);
            if (kept != now) {
                const QSignalBlocker block(multi);
                multi->setPlainText(kept);
                QTextCursor c = multi->textCursor();
                c.setPosition(cursor);
                multi->setTextCursor(c);
            }
            afterEdit(kept);
        });
    }
    return box;
}

void ServiceCompanyPage::edited(CompanyField field, const QString& text)
{
    const auto i = static_cast<std::size_t>(field);
    m_typed[i] = text;
    m_edited[i] = true;
    m_checkFailed[i] = false;
}

QWidget* ServiceCompanyPage::buildLogoArea()
{
    const AppLocalizations& tr = m_ctx.tr();
    auto* area = new ResponsiveRow(2 * kLogoWidth + 40, 24);
    area->setObjectName("logoArea");

    auto* left = new QVBoxLayout;
    left->setSpacing(10);
    left->addWidget(textLabel(tr.pleaseAddCompanyLogo(), 14, false, "logoHint"));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* remove = new QPushButton(tr.delete_());
    remove->setObjectName("deleteLogo");
    remove->setCursor(Qt::PointingHandCursor);
    connect(remove, &QPushButton::clicked, this, &ServiceCompanyPage::deleteLogo);
    buttons->addWidget(remove);
    auto* upload = new QPushButton(tr.upload());
    upload->setObjectName("uploadLogo");
    upload->setStyleSheet(Theme::accentButtonStyle());
    upload->setCursor(Qt::PointingHandCursor);
    connect(upload, &QPushButton::clicked, this, &ServiceCompanyPage::upload);
    buttons->addWidget(upload);
    buttons->addStretch(1);
    left->addLayout(buttons);

    auto* rule = new QHBoxLayout;
    rule->setSpacing(6);
    auto* warning = new QLabel;
    warning->setObjectName("logoRuleIcon");
    warning->setPixmap(Icons::icon("warning", QColor(0xF5, 0x7C, 0x00), 20).pixmap(20, 20));
    warning->setFixedSize(20, 20);
    rule->addWidget(warning, 0, Qt::AlignTop);
    auto* ruleText = textLabel(tr.logoFileRule(), 13, false, "logoRule");
    rule->addWidget(ruleText, 1);
    left->addLayout(rule);
    left->addStretch(1);
    area->row()->addLayout(left, 1);

    auto* picture = new QLabel;
    picture->setObjectName("logoPicture");
    picture->setFixedWidth(kLogoWidth);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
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
    if (!m_updateImage) {
        // Read on every build: the file may have been replaced since the last one.
        shown = readLogoFile(m_logoPath, kLogoWidth, devicePixelRatioF());
    } else if (!m_logo.isNull()) {
        shown = m_logo.width() > kLogoWidth ? m_logo.scaledToWidth(kLogoWidth, Qt::SmoothTransformation) : m_logo;
    }
    m_logoLabel->setPixmap(shown);
    m_logoLabel->setFixedHeight(shown.isNull() ? 0 : qRound(shown.height() / shown.devicePixelRatio()));
}

void ServiceCompanyPage::save()
{
    const SaveCompanyResult result
        = saveServiceCompany(m_ctx.states.serviceCompanyState, m_ctx.dialogs, m_ctx.tr(), shownForm());
    for (std::size_t i = 0; i < m_checkFailed.size(); ++i)
        m_checkFailed[i] = !result.checkMessages[i].isEmpty();
    // A successful write has rebuilt the body through the holder's notification already.
    if (!result.checksPassed)
        rebuildBody();
}

void ServiceCompanyPage::upload()
{
    const LogoUpload result = uploadLogo(m_ctx.dialogs, m_ctx.tr());
    // An unreadable file after a successful copy leaves the picture as it was.
    if (!result.bytes)
        return;
    m_updateImage = true;
    m_logo = QPixmap();
    m_logo.loadFromData(*result.bytes);
    showLogo();
}

void ServiceCompanyPage::deleteLogo()
{
    if (!deleteLogoFile(m_ctx.dialogs, m_ctx.tr()))
        return;
    m_updateImage = true;
    m_logo = QPixmap();
    showLogo();
}

Page* makeServiceCompanyPage(AppContext& ctx)
{
    return new ServiceCompanyPage(ctx);
}
