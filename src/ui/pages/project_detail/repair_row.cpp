#include "ui/pages/project_detail/repair_row.h"

#include <algorithm>

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "commands/field_photos.h"
#include "commands/project_detail.h"
#include "models/field_device.h"
#include "ui/frame/theme.h"
#include "ui/pages/choice_field.h"
#include "ui/pages/form_field.h"
#include "ui/pages/project_detail/media/photo_label.h"
#include "ui/pages/project_detail/media/photo_viewer.h"
#include "ui/pages/project_detail/media/thumbnail_cache.h"
#include "ui/pages/project_detail/repair_history_dialog.h"
#include "utils/log.h"

namespace {

// A label with no text in the font of a field's label or counter, so that the button beside the
// fields lines up with their editors.
QLabel* spacerLabel(int pixelSize)
{
    auto* label = new QLabel(" ");
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

// The accent darkened until small text in it reads on the row's background.
const QColor kSavedText { 0x00, 0x6B, 0x54 };

} // namespace

RepairRow::RepairRow(AppContext& ctx, ProjectDetailState& detail, ThumbnailCache& thumbnails, QWidget* parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_detail(detail)
    , m_thumbnails(thumbnails)
{
    setObjectName("repairRow");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 2);
    column->setSpacing(0);
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(4);
    column->addLayout(m_grid);
    // The check messages go under the whole row, one a line, each naming its value: under a
    // field as narrow as the date they would wrap a word at a time.
    m_messages = new QLabel;
    m_messages->setObjectName("repairMessages");
    m_messages->setWordWrap(true);
    {
        QFont font = m_messages->font();
        font.setPixelSize(12);
        m_messages->setFont(font);
        QPalette p = m_messages->palette();
        p.setColor(QPalette::WindowText, Theme::error);
        m_messages->setPalette(p);
    }
    m_messages->hide();
    column->addSpacing(4);
    column->addWidget(m_messages);
    // The room kept for check messages stays below them.
    column->addStretch(1);

    for (const RepairFieldInfo& info : repairFields()) {
        const std::size_t i = fieldIndex(info.field);
        if (info.field == RepairField::Status) {
            m_status = new ChoiceField(QString::fromLatin1(info.key));
            connect(m_status->box(), &ChoiceBox::chosen, this, [this, i](const QString& status) {
                if (m_binding || !m_leak)
                    return;
                ProjectDetailState::RepairEdit& edit = m_detail.repairEdits[m_leak->id];
                // What the repair held when the editing began: a save is checked against it.
                if (!edit.typed[i])
                    edit.began[i] = repairFormOf(m_ctx.states.repairState.findRepairByLeakID(m_leak->id).get())[i];
                edit.typed[i] = status;
                edit.messages[i].clear();
                hideSaved();
            });
            continue;
        }
        auto* field = new FormField(QString::fromLatin1(info.key), info.maxLength, info.lines);
        field->setDigitsOnly(info.digitsOnly);
        field->setMessageShownElsewhere(true);
        m_fields[i] = field;
        connect(field, &FormField::edited, this, [this, i](const QString& text) {
            if (m_binding || !m_leak)
                return;
            ProjectDetailState::RepairEdit& edit = m_detail.repairEdits[m_leak->id];
            if (!edit.typed[i])
                edit.began[i] = repairFormOf(m_ctx.states.repairState.findRepairByLeakID(m_leak->id).get())[i];
            edit.typed[i] = text;
            edit.messages[i].clear();
            showMessageList();
            hideSaved();
        });
        // Enter saves the row as the button does: the crew goes from leak to leak at the keyboard.
        // Every text field of the row is one line; a note of several lines would keep Enter.
        if (auto* line = qobject_cast<QLineEdit*>(field->editor()))
            connect(line, &QLineEdit::returnPressed, this, &RepairRow::save);
    }
    // A date and a cost in full, whatever room the note and the assignee would take.
    const QFontMetrics metrics(font());
    m_fields[fieldIndex(RepairField::DueDate)]->setMinimumWidth(metrics.horizontalAdvance("0000-00-00") + 56);
    m_fields[fieldIndex(RepairField::Cost)]->setMinimumWidth(metrics.horizontalAdvance("000000.00") + 32);

    // The photos after the fields, captioned in the line of the fields' labels.
    m_photoBox = new QWidget;
    m_photoBox->setObjectName("repairPhotos");
    auto* photoColumn = new QVBoxLayout(m_photoBox);
    photoColumn->setContentsMargins(0, 0, 0, 0);
    photoColumn->setSpacing(4);
    m_photoCaption = spacerLabel(13);
    {
        QPalette p = m_photoCaption->palette();
        p.setColor(QPalette::WindowText, Theme::secondaryText);
        m_photoCaption->setPalette(p);
    }
    photoColumn->addWidget(m_photoCaption);
    // The thumbnails are made for the first leak with photos the row shows: a row that never shows
    // any has no more stops for the keyboard than the fields and buttons.
    m_thumbRow = new QHBoxLayout;
    m_thumbRow->setSpacing(6);
    m_thumbRow->addStretch(1);
    photoColumn->addLayout(m_thumbRow);
    photoColumn->addStretch(1);
    m_photoBox->hide();

    m_saveBox = new QWidget;
    auto* saveColumn = new QVBoxLayout(m_saveBox);
    saveColumn->setContentsMargins(0, 0, 0, 0);
    saveColumn->setSpacing(4);
    saveColumn->addWidget(spacerLabel(13));
    m_save = formSaveButton("saveRepair");
    connect(m_save, &QPushButton::clicked, this, &RepairRow::save);
    m_history = new QPushButton;
    m_history->setObjectName("repairHistoryButton");
    m_history->setStyleSheet(Theme::outlineButtonStyle());
    m_history->setCursor(Qt::PointingHandCursor);
    connect(m_history, &QPushButton::clicked, this, &RepairRow::showHistory);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(m_save);
    buttons->addWidget(m_history);
    saveColumn->addLayout(buttons);
    // In the line of the fields' counters, so the row is as high with it as without it.
    m_saved = new QLabel;
    m_saved->setObjectName("repairSaved");
    {
        QFont font = m_saved->font();
        font.setPixelSize(12);
        font.setBold(true);
        m_saved->setFont(font);
        QPalette p = m_saved->palette();
        p.setColor(QPalette::WindowText, kSavedText);
        m_saved->setPalette(p);
        QSizePolicy policy = m_saved->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        m_saved->setSizePolicy(policy);
    }
    m_saved->hide();
    saveColumn->addWidget(m_saved);
    saveColumn->addStretch(1);
    m_savedTimer = new QTimer(this);
    m_savedTimer->setSingleShot(true);
    m_savedTimer->setInterval(kSavedShownMs);
    connect(m_savedTimer, &QTimer::timeout, this, &RepairRow::hideSaved);

    relayout();
    retranslate();
}

void RepairRow::setWide(bool wide)
{
    if (wide == m_wide)
        return;
    m_wide = wide;
    relayout();
}

void RepairRow::relayout()
{
    const auto field = [this](RepairField f) -> QWidget* {
        return f == RepairField::Status ? static_cast<QWidget*>(m_status) : m_fields[fieldIndex(f)];
    };
    for (const RepairFieldInfo& info : repairFields())
        m_grid->removeWidget(field(info.field));
    m_grid->removeWidget(m_photoBox);
    m_grid->removeWidget(m_saveBox);
    for (int c = 0; c < 7; ++c)
        m_grid->setColumnStretch(c, 0);
    const bool photos = !m_photoPaths.empty();
    // The photos' fixed width is taken from the other columns: the buttons keep their whole texts,
    // and the text fields give up the room.
    m_saveBox->setMinimumWidth(photos ? m_saveBox->sizeHint().width() : 0);

    if (m_wide) {
        // The fields in the order of their table, then the button.
        int c = 0;
        for (const RepairFieldInfo& info : repairFields())
            m_grid->addWidget(field(info.field), 0, c++, Qt::AlignTop);
        m_grid->addWidget(m_photoBox, 0, c++, Qt::AlignTop);
        m_grid->addWidget(m_saveBox, 0, c, Qt::AlignTop);
        m_grid->setColumnStretch(1, 3);
        m_grid->setColumnStretch(2, 2);
        m_grid->setColumnStretch(3, 5);
        m_grid->setColumnStretch(4, 2);
    } else {
        m_grid->addWidget(field(RepairField::Status), 0, 0, Qt::AlignTop);
        // The photos go above the buttons, whose column is wide enough for three; the assignee
        // gives up the room, the due date keeps its own.
        if (photos) {
            m_grid->addWidget(field(RepairField::Assignee), 0, 1, Qt::AlignTop);
            m_grid->addWidget(field(RepairField::DueDate), 0, 2, Qt::AlignTop);
            m_grid->addWidget(m_photoBox, 0, 3, Qt::AlignTop);
        } else {
            m_grid->addWidget(field(RepairField::Assignee), 0, 1, 1, 2, Qt::AlignTop);
            m_grid->addWidget(field(RepairField::DueDate), 0, 3, Qt::AlignTop);
        }
        m_grid->addWidget(field(RepairField::Note), 1, 0, 1, 2, Qt::AlignTop);
        m_grid->addWidget(field(RepairField::Cost), 1, 2, Qt::AlignTop);
        m_grid->addWidget(m_saveBox, 1, 3, Qt::AlignTop);
        for (int c = 0; c < 4; ++c)
            m_grid->setColumnStretch(c, 1);
    }
}

void RepairRow::retranslate()
{
    const AppLocalizations& t = m_ctx.tr();
    QList<std::pair<QString, QString>> statuses;
    for (int s = 0; s < kRepairStatusCount; ++s) {
        const auto status = static_cast<RepairStatus>(s);
        statuses.append({ repairStatusLabel(status, t), QString::fromLatin1(repairStatusText(status)) });
    }
    m_status->box()->setChoices(statuses);
    m_status->setLabel(repairFieldLabel(RepairField::Status, t));
    for (const RepairFieldInfo& info : repairFields()) {
        FormField* field = m_fields[fieldIndex(info.field)];
        if (!field)
            continue;
        field->setLabel(repairFieldLabel(info.field, t));
        if (info.field == RepairField::DueDate)
            field->setDatePicker(t.chooseDate(),
                QLocale(m_ctx.states.localeState.locale() ? m_ctx.states.localeState.locale()->toString() : "en_US"));
        // A message shown follows the language.
        if (!field->message().isEmpty())
            field->setMessage(checkRepairField(info.field, field->text(), t));
    }
    showMessageList();
    m_save->setText(t.saveRepair());
    m_history->setText(t.repairHistoryButton());
    m_photoCaption->setText(t.repairPhotos());
    relayout(); // the buttons' width follows their texts
    nameHistoryButton();
    nameThumbnails();
    if (m_saved->isVisibleTo(this) && m_leak)
        showSaved(m_leak->id);
}

void RepairRow::nameHistoryButton()
{
    // Every row has one: the name says whose history it opens.
    m_history->setAccessibleName(
        m_leak ? m_ctx.tr().repairHistoryButtonName().arg(leakShownName(*m_leak)) : m_ctx.tr().repairHistoryButton());
}

void RepairRow::nameThumbnails()
{
    const QString leak = m_leak ? leakShownName(*m_leak) : QString();
    for (std::size_t i = 0; i < m_thumbs.size(); ++i)
        m_thumbs[i]->setAccessibleName(m_ctx.tr().repairPhotoOfLeakName().arg(i + 1).arg(leak));
}

void RepairRow::openPhoto(std::size_t index)
{
    if (!m_leak || index >= m_photoPaths.size())
        return;
    const AppLocalizations& t = m_ctx.tr();
    PhotoViewer::view(m_photoPaths[index],
        t.tag() + ": " + QString::fromStdString(m_leak->tag) + " – " + t.repairPhotoCaption().arg(index + 1), this,
        t.close());
}

void RepairRow::makeThumbnails()
{
    for (int slot = 1; slot <= FieldPhoto::kSlots; ++slot) {
        auto* thumb = new PhotoLabel;
        thumb->setObjectName(QString("repairPhoto%1").arg(slot));
        thumb->setFixedSize(kThumbnailBox);
        thumb->setAlignment(Qt::AlignCenter);
        thumb->setFocusPolicy(Qt::TabFocus);
        thumb->setCursor(Qt::PointingHandCursor);
        thumb->open = [this, i = static_cast<std::size_t>(slot - 1)] { openPhoto(i); };
        m_thumbRow->insertWidget(slot - 1, thumb);
        m_thumbs.push_back(thumb);
    }
    nameThumbnails();
}

void RepairRow::showPhotos()
{
    if (m_thumbs.empty() && !m_photoPaths.empty())
        makeThumbnails();
    const qreal dpr = devicePixelRatioF();
    const QSize box = kThumbnailBox * dpr;
    for (std::size_t i = 0; i < m_thumbs.size(); ++i) {
        PhotoLabel* thumb = m_thumbs[i];
        thumb->setVisible(i < m_photoPaths.size());
        if (i >= m_photoPaths.size())
            continue;
        const QString& path = m_photoPaths[i];
        // A server's file arrives with the mirror of the project: until then, the placeholder.
        if (!QFileInfo(path).isFile() || m_thumbnails.failed(path, box)) {
            thumb->setPixmap(photoPlaceholder(kThumbnailBox, dpr));
            continue;
        }
        QPixmap picture = m_thumbnails.picture(path, box);
        if (picture.isNull()) {
            thumb->clear(); // decoding; ready() brings it
            continue;
        }
        picture.setDevicePixelRatio(dpr);
        thumb->setPixmap(picture);
    }
    m_photoBox->setVisible(!m_photoPaths.empty());
}

void RepairRow::thumbnailReady(const QString& path)
{
    if (std::find(m_photoPaths.begin(), m_photoPaths.end(), path) != m_photoPaths.end())
        showPhotos();
}

RepairHistoryDialog* RepairRow::showHistory()
{
    if (!m_leak)
        return nullptr;
    auto* dialog = new RepairHistoryDialog(m_ctx, m_leak, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

void RepairRow::bind(const std::shared_ptr<Leak>& leak)
{
    m_binding = true;
    if (leak->id != m_savedLeakId)
        hideSaved();
    m_leak = leak;
    const RepairForm form = shownRepairForm(m_detail, *leak, m_ctx.states.repairState);
    m_status->box()->setValue(form[fieldIndex(RepairField::Status)]);
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i])
            m_fields[i]->setText(form[i]);
    }
    const auto edit = m_detail.repairEdits.find(leak->id);
    showMessages(edit == m_detail.repairEdits.end() ? RepairForm {} : edit->second.messages);
    nameHistoryButton();

    std::vector<QString> photos;
    try {
        photos = FieldPhotos::photosOf(m_ctx.states, leak->id);
    } catch (const std::exception& e) {
        // The row without its photos rather than no row: the fields are what the crew works on.
        Log::line(std::string("exception ") + e.what());
    }
    const bool relaid = photos.empty() != m_photoPaths.empty();
    m_photoPaths = std::move(photos);
    if (relaid)
        relayout();
    showPhotos();
    nameThumbnails();
    m_binding = false;
}

void RepairRow::showMessages(const RepairForm& messages)
{
    // Checked again rather than taken as they were: the language may have changed since.
    const AppLocalizations& t = m_ctx.tr();
    for (const RepairFieldInfo& info : repairFields()) {
        const std::size_t i = fieldIndex(info.field);
        if (m_fields[i])
            m_fields[i]->setMessage(
                messages[i].isEmpty() ? QString() : checkRepairField(info.field, m_fields[i]->text(), t));
    }
    showMessageList();
}

void RepairRow::showMessageList()
{
    QStringList lines;
    for (FormField* field : m_fields) {
        if (field && !field->message().isEmpty())
            lines << field->message();
    }
    m_messages->setText(lines.join('\n'));
    m_messages->setVisible(!lines.isEmpty());
}

RepairForm RepairRow::shownForm() const
{
    RepairForm form;
    form[fieldIndex(RepairField::Status)] = m_status->box()->value();
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i])
            form[i] = m_fields[i]->text();
    }
    return form;
}

void RepairRow::save()
{
    if (!m_leak)
        return;
    const auto leak = m_leak;
    hideSaved();
    const SaveRepairResult saved = saveRepairRow(m_ctx.states, m_ctx.dialogs, m_ctx.tr(), m_detail, *leak, true);
    // The save's notification may have bound the row to another leak (one the status filter
    // now shows here); the row of this leak shows the stored repair, or the messages.
    if (m_leak && m_leak->id == leak->id)
        bind(m_leak);
    if (saved.outcome == Outcome::Done)
        showSaved(leak->id);
    else if (!saved.checksPassed && m_leak && m_leak->id == leak->id)
        focusFirstMessage();
}

bool RepairRow::focusFirstMessage()
{
    for (const RepairFieldInfo& info : repairFields()) {
        FormField* field = m_fields[fieldIndex(info.field)];
        if (field && !field->message().isEmpty()) {
            field->focusEditor();
            return true;
        }
    }
    return false;
}

void RepairRow::showSaved(const std::string& leakId)
{
    // A row now showing another leak has nothing to confirm.
    if (!m_leak || m_leak->id != leakId)
        return;
    const AppLocalizations& t = m_ctx.tr();
    m_savedLeakId = leakId;
    m_saved->setText(t.repairSaved());
    const QString said = t.repairSavedName().arg(leakShownName(*m_leak));
    m_saved->setAccessibleName(said);
    m_saved->show();
    // Said on the control the keyboard is on (the button, or the field Enter was pressed in), so a
    // screen reader tells the save without the focus moving.
    QWidget* focus = QApplication::focusWidget();
    QWidget* on = focus && isAncestorOf(focus) ? focus : m_save;
    if (m_announcedOn && m_announcedOn != on)
        m_announcedOn->setAccessibleDescription(QString());
    m_announcedOn = on;
    on->setAccessibleDescription(said);
    if (!m_savedTimer->isActive())
        m_savedTimer->start();
}

void RepairRow::hideSaved()
{
    m_savedTimer->stop();
    m_savedLeakId.clear();
    m_saved->hide();
    if (m_announcedOn)
        m_announcedOn->setAccessibleDescription(QString());
    m_announcedOn = nullptr;
}

int RepairRow::heightWithMessages(int width)
{
    const AppLocalizations& t = m_ctx.tr();
    m_binding = true;
    // The widest text a field takes gives the longest message naming it.
    for (const RepairFieldInfo& info : repairFields()) {
        FormField* field = m_fields[fieldIndex(info.field)];
        if (!field)
            continue;
        const QString widest(info.maxLength, QChar('W'));
        field->setText(widest);
        field->setMessage(checkRepairField(info.field, widest, t));
    }
    showMessageList();
    // The labels' sizes are cached along the layouts; they are measured now, not when the
    // window next lays itself out.
    const auto measure = [this, width] {
        for (QLayout* l : findChildren<QLayout*>())
            l->invalidate();
        for (FormField* field : m_fields) {
            if (field)
                field->updateGeometry();
        }
        m_messages->updateGeometry();
        layout()->invalidate();
        return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                             : layout()->totalSizeHint().height();
    };
    const int height = measure();
    if (m_leak) {
        bind(m_leak);
    } else {
        for (FormField* field : m_fields) {
            if (field) {
                field->setText(QString());
                field->setMessage(QString());
            }
        }
        showMessageList();
    }
    m_binding = false;
    measure();
    return height;
}

void RepairRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::AlternateBase));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}
