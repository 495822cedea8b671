/*
 * Shows the stored company record as an editable form with the logo beneath it, both made in
 * buildContent(). The record reaches the fields through showStored(), when the form is built and
 * whenever the holder notifies, and goes back through save(). The logo is read from its file until
 * an upload or delete succeeds here; from then on m_updateImage makes showLogo() use the picture
 * in memory. The button handlers leave the work to command functions and only reflect the result,
 * while methods that can run before the content exists test m_title or m_logoLabel first.
 */
#include "ui/pages/service_company/service_company_page.h"

#include <algorithm>

#include <QBoxLayout>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "ui/frame/icons.h"
#include "ui/frame/theme.h"
#include "ui/pages/routes.h"

namespace {

// Two columns side by side, stacked once the row is narrower than `stackBelow`.
class ResponsiveRow : public QWidget {
public:
    // Passing `this` installs the layout on the widget, which then owns it; callers fill it
    // through row().
    ResponsiveRow(int stackBelow, int spacing)
        : m_stackBelow(stackBelow)
        , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(spacing);
    }
    QBoxLayout* row() const { return m_layout; }

protected:
    // A width equal to the limit still counts as wide: with 560, a row of 560 pixels stays side by
    // side and one of 559 is stacked.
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

// Word wrap lets a long translation break into lines instead of widening the page.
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

// The frame itself is switched off; the line is the background colour of a widget one pixel high.
QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setStyleSheet(QString("background: %1;").arg(Theme::separator.name()));
    return line;
}

// The picture of the logo file, scaled to the logo area's width; none when there is no readable file.
QPixmap readLogoFile(const QString& path, int width, qreal dpr)
{
    // Nothing is decoded yet, so the scaled size can still be set before read().
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // In device pixels: a width of 240 on a screen with ratio 1.5 asks for 360.
    const int target = qRound(width * dpr);
    // Keeps the aspect: a 1200 x 500 file with target 360 is read at 360 x 150. The minimum of 1
    // matters for very flat pictures, where the height would round to 0. A format that cannot tell
    // its size skips this step.
    if (size.isValid() && size.width() > 0)
        reader.setScaledSize(QSize(target, std::max(1, qRound(qreal(size.height()) * target / size.width()))));
    QImage image = reader.read();
    if (image.isNull())
        return QPixmap();
    // Catches pictures whose size was unknown beforehand, and those whose sides swapped when the
    // reader turned them upright after scaling.
    if (image.width() != target)
        image = image.scaledToWidth(target, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(image);
    // Without the ratio, the 360 pixels of the example would be laid out as 360 wide instead of
    // 240.
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

} // namespace

// The logo path is taken once and stays fixed for the life of the page.
ServiceCompanyPage::ServiceCompanyPage(AppContext& ctx, QWidget* parent)
    : ScaffoldPage(ctx, "/ServiceCompany", "/ServiceCompany", parent)
    , m_logoPath(ctx.states.data.storage().getLogoPath())
{
    setObjectName("serviceCompanyPage");
    // Another workstation may have changed the server's logo since this one last showed it.
    refreshLogo(ctx.states.data);
    // With the page as receiver, Qt drops the connection when the page is destroyed, so the holder
    // may outlive it.
    connect(&ctx.states.serviceCompanyState, &Notifier::changed, this, &ServiceCompanyPage::companyChanged);
}

// Before the content is built there are no fields to read, so the stored record answers instead.
CompanyForm ServiceCompanyPage::shownForm() const
{
    if (!m_title)
        return companyFormOf(*shownServiceCompany(m_ctx.states.serviceCompanyState));
    return m_fields.texts();
}

// Labels and buttons are made without text; the retranslateUi() call at the end fills them, and it
// needs every one of them to exist.
QWidget* ServiceCompanyPage::buildContent()
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName("serviceCompanyScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the visible area, which is what lets the responsive rows
    // notice a narrow window and stack.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The fields take the keyboard, and the area follows them; focused itself it would be a stop
    // that a screen reader can only call a filler.
    scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll = scroll;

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
    // Replaces the empty set the page started with, so it has to come before the fields are placed
    // or given values.
    m_fields = FormFields<CompanyField, kCompanyFieldCount>(companyFields());
    // The split relies on the enum's order: fields up to and including Zip go left, later ones
    // right. Within a column they follow the order of companyFields().
    for (const CompanyFieldInfo& info : companyFields())
        (info.field <= CompanyField::Zip ? sides[0] : sides[1])->addWidget(m_fields[info.field]);
    m_fields.showStored(companyFormOf(*shownServiceCompany(m_ctx.states.serviceCompanyState)));
    // The stretch takes up spare height, so the fields of the shorter column stay at the top.
    for (QVBoxLayout* side : sides)
        side->addStretch(1);
    column->addWidget(columns);

    m_save = formSaveButton("saveCompany");
    connect(m_save, &QPushButton::clicked, this, &ServiceCompanyPage::save);
    column->addWidget(m_save, 0, Qt::AlignLeft);

    column->addSpacing(8);
    column->addWidget(divider());
    m_logoHeading = textLabel(QString(), 18, true, "companyLogoHeading");
    column->addWidget(m_logoHeading);
    column->addWidget(buildLogoArea());
    column->addStretch(1);
    scroll->setWidget(body);
    retranslateUi();
    return scroll;
}

// One test of m_title covers the other widgets too, since they are all made in the same
// buildContent() run.
void ServiceCompanyPage::retranslateUi()
{
    if (!m_title)
        return;
    const AppLocalizations& tr = m_ctx.tr();
    m_title->setText(tr.serviceCompany());
    // A scroll bar is read by what it scrolls.
    m_scroll->verticalScrollBar()->setAccessibleName(tr.serviceCompany());
    m_scroll->horizontalScrollBar()->setAccessibleName(tr.serviceCompany());
    m_infoHeading->setText(tr.companyInfo());
    m_logoHeading->setText(tr.companyLogo());
    m_save->setText(tr.save());
    m_delete->setText(tr.delete_());
    m_upload->setText(tr.upload());
    m_logoHint->setText(tr.pleaseAddCompanyLogo());
    m_logoRule->setText(tr.logoFileRule());
    // Labels and check messages are both supplied by callbacks, so the messages can be produced in
    // the new language from the fields' texts.
    m_fields.retranslate([&](CompanyField field) { return companyFieldLabel(field, tr); },
        [&](CompanyField field, const QString& text) { return checkCompanyField(field, text, tr); });
}

// A notification that arrives before the content exists can be ignored, because buildContent()
// reads the current record itself.
void ServiceCompanyPage::companyChanged()
{
    if (!m_title)
        return;
    m_fields.showStored(companyFormOf(*shownServiceCompany(m_ctx.states.serviceCompanyState)));
}

QWidget* ServiceCompanyPage::buildLogoArea()
{
    // The limit is 2 * 240 + 40 = 520 pixels; in a narrower row the picture moves below the hint
    // and the buttons.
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
    // The stretch of 1 gives all spare width to the texts, while the picture keeps its fixed
    // width.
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

// A null picture, from a missing file, a delete or bytes that did not decode, clears the label.
void ServiceCompanyPage::showLogo()
{
    if (!m_logoLabel)
        return;
    QPixmap shown;
    if (!m_updateImage) {
        shown = readLogoFile(m_logoPath, kLogoWidth, devicePixelRatioF());
    } else if (!m_logo.isNull()) {
        // Only wider pictures are scaled here; an uploaded logo 100 pixels wide stays at 100.
        shown = m_logo.width() > kLogoWidth ? m_logo.scaledToWidth(kLogoWidth, Qt::SmoothTransformation) : m_logo;
    }
    m_logoLabel->setPixmap(shown);
    // Converts device pixels back to layout units: a height of 150 at ratio 1.5 gives 100. Without
    // a picture the label shrinks to nothing.
    m_logoLabel->setFixedHeight(shown.isNull() ? 0 : qRound(shown.height() / shown.devicePixelRatio()));
}

// Messages go to the fields whether or not the checks passed, and before the focus moves to the
// first of them. Refreshing the fields from the stored record is left to companyChanged().
void ServiceCompanyPage::save()
{
    const SaveCompanyResult result
        = saveServiceCompany(m_ctx.states.serviceCompanyState, m_ctx.dialogs, m_ctx.tr(), shownForm());
    m_fields.showMessages(result.checkMessages);
    if (!result.checksPassed)
        m_fields.focusFirstMessage();
}

void ServiceCompanyPage::upload()
{
    const LogoUpload result = uploadLogo(m_ctx.states.data, m_ctx.dialogs, m_ctx.tr());
    // An unreadable file after a successful copy leaves the picture as it was.
    if (!result.bytes)
        return;
    // From here on the file is no longer read for display, even if the new bytes turn out not to
    // be a picture.
    m_updateImage = true;
    m_logo = QPixmap();
    m_logo.loadFromData(*result.bytes);
    showLogo();
}

// Any outcome other than Done leaves the shown logo alone. After a delete, the flag together with
// a null m_logo gives an empty area.
void ServiceCompanyPage::deleteLogo()
{
    if (deleteLogoFile(m_ctx.states.data, m_ctx.dialogs, m_ctx.tr()) != Outcome::Done)
        return;
    m_updateImage = true;
    m_logo = QPixmap();
    showLogo();
}

// The page is created without a parent, so the caller has to take ownership of it.
Page* makeServiceCompanyPage(AppContext& ctx)
{
    return new ServiceCompanyPage(ctx);
}
