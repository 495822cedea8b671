/*
 * Builds the editor of one leak once and then points it at different leaks. The constructor makes
 * the controls and records their tab order; bind() sets the leak and project first, then fills the
 * fields, figures, repair row and media from them and from the shared ProjectDetailState. Edits
 * travel the other way: the handlers write them into that state under the leak's id, where a later
 * bind() finds them again. m_binding marks the time when bind() itself changes the controls.
 * Pictures come from the thumbnail cache, and one that is not ready yet is drawn when
 * thumbnailReady() is called for its path.
 */
#include "ui/pages/project_detail/leak_panel.h"

#include <algorithm>
#include <iterator>

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "commands/leak_commands.h"
#include "commands/project_detail.h"
#include "ui/frame/theme.h"
#include "ui/pages/form_field.h"
#include "ui/pages/project_detail/media/memo_button.h"
#include "ui/pages/project_detail/media/photo_label.h"
#include "ui/pages/project_detail/media/photo_viewer.h"
#include "ui/pages/project_detail/media/thumbnail_cache.h"
#include "ui/pages/project_detail/repair_history_dialog.h"
#include "ui/pages/project_detail/repair_row.h"
#include "utils/leak_format.h"

namespace {

// The survey's figures, then what the leak costs in energy and CO2 and how soon its repair pays.
const char* const kValueKeys[] = { "distance", "pressure", "sound_level", "leakage_grade", "calculate_loss",
    "calculate_costs", "create_at", "update_at", "energy", "co2", "energy_cost", "payback" };
// A new figure needs an entry at the same position in four places: this key list, the labels in
// retranslate(), the values in showValues(), and the count in kValueRows. Only the key list is
// checked here; the other two arrays are read up to kValueRows by position.
static_assert(std::size(kValueKeys) == LeakPanel::kValueRows);

} // namespace

// Widgets are made without a parent and get one when their layout is installed or they are added
// to the grid. The tab order is collected after that, and retranslate() comes last because it
// writes to controls made throughout the constructor.
LeakPanel::LeakPanel(AppContext& ctx, ProjectDetailState& detail, ThumbnailCache& thumbnails, QWidget* parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_detail(detail)
    , m_thumbnails(thumbnails)
{
    setObjectName("leakPanel");
    auto* form = new QWidget;
    form->setObjectName("leakForm");
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_print = new QCheckBox;
    m_print->setObjectName("print");
    connect(m_print, &QCheckBox::toggled, this, [this](bool on) {
        // setChecked() in bind() also emits toggled. Without this test, scrolling would store a
        // print choice for each leak whose box changes state and announce a change nobody made.
        if (m_binding || !m_leak)
            return;
        m_detail.printSelection[m_leak->id] = on;
        emit printChanged();
    });
    header->addWidget(m_print);
    m_tag = new QLabel;
    m_tag->setObjectName("tag");
    QFont bold = m_tag->font();
    bold.setBold(true);
    m_tag->setFont(bold);
    header->addWidget(m_tag, 1);
    m_report = new QPushButton;
    m_report->setObjectName("generatePdf");
    m_report->setStyleSheet(Theme::yellowButtonStyle());
    m_report->setCursor(Qt::PointingHandCursor);
    connect(m_report, &QPushButton::clicked, this, &LeakPanel::reportRequested);
    header->addWidget(m_report);
    column->addLayout(header);

    for (const LeakFieldInfo& info : leakFields()) {
        // The field's enum value is the index into m_fields, into the typed form's `began`, and
        // into leakFields() itself. So leakFields() has to stay in enum order: 0 is the location,
        // 1 the group, and the remaining one the note.
        const auto i = static_cast<std::size_t>(info.field);
        auto* field = new FormField(QString::fromLatin1(info.key), info.maxLength, info.lines);
        m_fields[i] = field;
        connect(field, &FormField::edited, this, [this, i](const QString& text) {
            if (m_binding || !m_leak)
                return;
            // Creates the leak's form on the first edit. If the leak's location is "A" and the
            // user types "AB" and then "ABC", the first edit stores "A" in began[0]; the second
            // finds `kept` filled and leaves "A" there, while `kept` ends as "ABC".
            ProjectDetailState::LeakForm& typed = m_detail.leakForms[m_leak->id];
            std::optional<QString>& kept = i == 0 ? typed.location : i == 1 ? typed.group : typed.note;
            // What the leak held when the editing began: a save is checked against it.
            if (!kept)
                typed.began[i] = QString::fromStdString((*m_leak).*leakFields()[i].member);
            // Has to follow the test above: once `kept` holds a text, the start of the editing can
            // no longer be recognised.
            kept = text;
        });
        // The figures go into the column just above the Note field, so they are read between the
        // fields before it and the note.
        if (info.field == LeakField::Note) {
            auto* values = new QGridLayout;
            values->setHorizontalSpacing(16);
            values->setVerticalSpacing(2);
            for (int row = 0; row < kValueRows; ++row) {
                m_valueLabels[row] = new QLabel;
                m_valueLabels[row]->setObjectName(QString("valueLabel:") + kValueKeys[row]);
                m_values[row] = new QLabel;
                m_values[row]->setObjectName(QString("value:") + kValueKeys[row]);
                m_values[row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                values->addWidget(m_valueLabels[row], row, 0);
                values->addWidget(m_values[row], row, 1);
            }
            values->setColumnStretch(0, 1);
            column->addLayout(values);
        }
        column->addWidget(field);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    m_save = new QPushButton;
    m_save->setObjectName("saveLeak");
    m_save->setStyleSheet(Theme::accentButtonStyle());
    m_save->setCursor(Qt::PointingHandCursor);
    connect(m_save, &QPushButton::clicked, this, &LeakPanel::save);
    m_delete = new QPushButton;
    m_delete->setObjectName("deleteLeak");
    m_delete->setStyleSheet(Theme::outlineButtonStyle());
    m_delete->setCursor(Qt::PointingHandCursor);
    connect(m_delete, &QPushButton::clicked, this, &LeakPanel::remove);
    buttons->addWidget(m_save);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 12, 0, 12);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(12);
    grid->addWidget(form, 0, 0);
    grid->addWidget(buildSlot(1), 0, 1, Qt::AlignTop);
    grid->addWidget(buildSlot(2), 0, 2, Qt::AlignTop);
    m_repair = new RepairRow(ctx, detail, thumbnails);
    grid->addWidget(m_repair, 1, 0, 1, 3);
    // The controls in the order they were made, which is the order they are read in.
    for (QWidget* w = nextInFocusChain(); w != this && isAncestorOf(w); w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus)
            m_tabWidgets.push_back(w);
    }
    // The position of the repair row's save button, found by its object name. If no control had
    // that name, this would be the size of the list and the thumbnails would go at the end.
    m_thumbnailsAt = static_cast<std::size_t>(std::find_if(m_tabWidgets.begin(), m_tabWidgets.end(), [](QWidget* w) {
        return w->objectName() == "saveRepair";
    }) - m_tabWidgets.begin());
    retranslate();
}

std::vector<QWidget*> LeakPanel::tabWidgets() const
{
    // Works on a copy, since the repair row's thumbnails can change with the leak. With 10 fixed
    // controls, m_thumbnailsAt at 8 and 3 thumbnails, the result has 13 entries and the thumbnails
    // take positions 8 to 10; m_tabWidgets keeps its 10.
    std::vector<QWidget*> widgets = m_tabWidgets;
    const auto& thumbnails = m_repair->thumbnails();
    widgets.insert(widgets.begin() + static_cast<std::ptrdiff_t>(m_thumbnailsAt), thumbnails.begin(), thumbnails.end());
    return widgets;
}

QWidget* LeakPanel::buildSlot(int number)
{
    // `number` counts from 1, as in the captions and object names, while m_slots counts from 0.
    PhotoSlot& slot = m_slots[static_cast<std::size_t>(number - 1)];
    auto* box = new QWidget;
    box->setObjectName(QString("photoSlot%1").arg(number));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    slot.caption = new QLabel;
    column->addWidget(slot.caption);
    auto* photo = new PhotoLabel;
    photo->setObjectName(QString("photo%1").arg(number));
    photo->setFixedSize(kPhotoBox);
    photo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    photo->setFocusPolicy(Qt::TabFocus);
    photo->setCursor(Qt::PointingHandCursor);
    // Captures the slot's number rather than its path: the panel is bound to other leaks later,
    // and the path and tag have to be those of the moment of the click.
    photo->open = [this, number] {
        const PhotoSlot& s = m_slots[static_cast<std::size_t>(number - 1)];
        // With no file at the path the slot shows the placeholder, and there is nothing to
        // enlarge.
        if (!m_leak || !QFileInfo(s.photoPath).isFile())
            return;
        PhotoViewer::view(s.photoPath,
            m_ctx.tr().tag() + ": " + QString::fromStdString(m_leak->tag) + " – " + s.caption->text(), this,
            m_ctx.tr().close());
    };
    slot.photo = photo;
    column->addWidget(photo);
    column->addSpacing(6);
    slot.memoCaption = new QLabel;
    column->addWidget(slot.memoCaption);
    slot.memo = new MemoButton;
    slot.memo->setObjectName(QString("memo%1").arg(number));
    column->addWidget(slot.memo, 0, Qt::AlignLeft);
    column->addStretch(1);
    return box;
}

void LeakPanel::setWide(bool wide)
{
    // The constructor installs a QGridLayout, which makes this cast valid. Both arrangements put
    // the form at row 0, column 0, which is how it is found again here; moving it elsewhere would
    // break the next switch.
    auto* grid = static_cast<QGridLayout*>(layout());
    QWidget* form = grid->itemAtPosition(0, 0) ? grid->itemAtPosition(0, 0)->widget() : nullptr;
    QWidget* slot1 = findChild<QWidget*>("photoSlot1");
    QWidget* slot2 = findChild<QWidget*>("photoSlot2");
    // removeWidget() takes a widget out of the layout but leaves it a child of the panel, so it
    // survives until it is added again. Taking all four out first keeps old cells from overlapping
    // the new ones.
    for (QWidget* w : { form, slot1, slot2, static_cast<QWidget*>(m_repair) })
        grid->removeWidget(w);
    m_repair->setWide(wide);
    if (wide) {
        grid->addWidget(form, 0, 0);
        grid->addWidget(slot1, 0, 1, Qt::AlignTop);
        grid->addWidget(slot2, 0, 2, Qt::AlignTop);
        grid->addWidget(m_repair, 1, 0, 1, 3);
        grid->setColumnStretch(0, 12);
        grid->setColumnStretch(1, 12);
        grid->setColumnStretch(2, 12);
    } else {
        grid->addWidget(form, 0, 0, 1, 2);
        grid->addWidget(slot1, 1, 0, Qt::AlignTop);
        grid->addWidget(slot2, 1, 1, Qt::AlignTop);
        grid->addWidget(m_repair, 2, 0, 1, 2);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        // The grid keeps its stretches between calls. Left at 12 from the wide arrangement, the
        // now empty third column would still claim most of the width.
        grid->setColumnStretch(2, 0);
    }
}

void LeakPanel::retranslate()
{
    const AppLocalizations& t = m_ctx.tr();
    for (const LeakFieldInfo& info : leakFields())
        m_fields[static_cast<std::size_t>(info.field)]->setLabel(leakFieldLabel(info.field, t));
    // One label for each entry of kValueKeys, in the same order.
    const QString labels[] = { t.distance(), t.pressure(), t.soundLevel(), t.leakageGrade(), t.calculateLoss(),
        t.calculateCosts(), t.leakCreatedTime(), t.leakUpdatedTime(), t.energyPerYear(), t.co2PerYear(),
        t.energyCostPerYear(), t.paybackOfRepair() };
    for (int row = 0; row < kValueRows; ++row)
        m_valueLabels[row]->setText(labels[row] + ":");
    m_save->setText(t.save());
    m_delete->setText(t.delete_());
    m_report->setText(t.generatePdf());
    m_repair->retranslate();
    for (int i = 0; i < 2; ++i) {
        m_slots[static_cast<std::size_t>(i)].caption->setText(t.picture() + QString(" %1").arg(i + 1));
        m_slots[static_cast<std::size_t>(i)].memoCaption->setText(t.memo() + QString(" %1").arg(i + 1));
        m_slots[static_cast<std::size_t>(i)].memo->setTexts(t.memo() + QString(" %1").arg(i + 1), t.memoCannotPlay());
    }
    // The constructor calls this before a leak is bound. Later, the figures are made again as
    // well, because some contain translated words such as the year and the months.
    if (m_leak) {
        m_tag->setText(t.tag() + ": " + QString::fromStdString(m_leak->tag));
        showValues();
        nameForReaders();
    }
}

// Needs a bound leak. It runs again after a change of leak or of language, as the names depend on
// both.
void LeakPanel::nameForReaders()
{
    // Every panel holds the same labels ("Location", "Save" …): the names say whose they are.
    const AppLocalizations& t = m_ctx.tr();
    const QString leak = leakShownName(*m_leak);
    const QString location = QString::fromStdString(m_leak->location);
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside the leak's
    // name or location is not taken for a place to fill.
    setAccessibleName(location.isEmpty() ? t.leakNamed().arg(leak) : t.leakPanelName().arg(leak, location));
    m_print->setAccessibleName(t.printLeakName().arg(leak));
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        // The photo's number fills the lowest place marker and the leak's name the next one, so a
        // translation has to number them in that order.
        m_slots[i].photo->setAccessibleName(t.photoOfLeakName().arg(i + 1).arg(leak));
        m_slots[i].memo->setAccessibleName(t.playMemoName().arg(i + 1));
    }
}

// `leak` and `project` must not be null. The members are set before anything is shown, because
// showValues() and nameForReaders() read them rather than the arguments.
void LeakPanel::bind(
    const std::shared_ptr<Leak>& leak, const std::shared_ptr<Project>& project, const QString& mediaFolder)
{
    m_binding = true;
    m_leak = leak;
    m_project = project;
    m_mediaFolder = mediaFolder;
    setProperty("leakId", QString::fromStdString(leak->id));
    const auto selection = m_detail.printSelection.find(leak->id);
    // A leak with no stored choice counts as selected for printing; only a stored false clears the
    // box.
    m_print->setChecked(selection == m_detail.printSelection.end() || selection->second);
    m_tag->setText(m_ctx.tr().tag() + ": " + QString::fromStdString(leak->tag));

    // A text the user has typed wins over the leak's own, field by field. With only the group
    // edited, the group comes from the form and the location and note from the leak.
    const auto typed = m_detail.leakForms.find(leak->id);
    const ProjectDetailState::LeakForm* form = typed == m_detail.leakForms.end() ? nullptr : &typed->second;
    const std::optional<QString> texts[]
        = { form ? form->location : std::nullopt, form ? form->group : std::nullopt, form ? form->note : std::nullopt };
    for (const LeakFieldInfo& info : leakFields()) {
        const auto i = static_cast<std::size_t>(info.field);
        // A field the user emptied holds an empty string, not nullopt, so it stays empty here
        // instead of falling back to the leak's text.
        m_fields[i]->setText(texts[i].value_or(QString::fromStdString((*leak).*info.member)));
        // A message left from the leak shown before would otherwise appear under this one.
        m_fields[i]->setMessage(QString());
    }
    showValues();
    m_repair->bind(leak);

    const std::string* photos[] = { &leak->image1_url, &leak->image2_url };
    const std::string* memos[] = { &leak->voice1_url, &leak->voice2_url };
    for (std::size_t i = 0; i < 2; ++i) {
        m_slots[i].photoPath = mediaPath(mediaFolder, *photos[i]);
        showPhoto(m_slots[i]);
        m_slots[i].memo->setFile(mediaPath(mediaFolder, *memos[i]));
    }
    nameForReaders();
    m_binding = false;
}

// Needs both m_leak and m_project, which bind() sets together.
void LeakPanel::showValues()
{
    const Leak& leak = *m_leak;
    const Project& project = *m_project;
    const std::string year = m_ctx.tr().year().toStdString();
    const LeakEnergy figures = leakEnergy(leak, project, m_ctx.states.energyState.energyOf(project.id),
        m_ctx.states.repairState.findRepairByLeakID(leak.id).get());
    // In the order of kValueKeys. The energy cost and the payback are optional, and a dash stands
    // for one that could not be given.
    const std::string values[] = {
        LeakFormat::distance(leak.distance, project.distance_unit),
        LeakFormat::pressure(leak.pressure, project.pressure_unit),
        LeakFormat::soundLevel(leak.sound_level),
        std::to_string(leak.leakage_grade),
        LeakFormat::loss(leak.calculate_loss, project.flow_unit),
        LeakFormat::costPerYear(leak.calculate_costs, project.currency_unit, year),
        LeakFormat::dateTime(leak.create_at),
        LeakFormat::dateTime(leak.update_at),
        kWhText(figures.kWhPerYear),
        co2Text(figures.co2KgPerYear),
        figures.energyCostPerYear ? LeakFormat::costPerYear(*figures.energyCostPerYear, project.currency_unit, year)
                                  : std::string("–"),
        figures.paybackMonths ? monthsText(*figures.paybackMonths) + " " + m_ctx.tr().months().toStdString()
                              : std::string("–"),
    };
    for (int row = 0; row < kValueRows; ++row)
        m_values[row]->setText(QString::fromStdString(values[row]));
}

void LeakPanel::showPhoto(PhotoSlot& slot)
{
    const qreal dpr = devicePixelRatioF();
    // The cache is asked in device pixels: at a ratio of 2 the 240 x 180 box becomes 480 x 360.
    // failed() and picture() get the same box, so they speak of the same request.
    const QSize box = kPhotoBox * dpr;
    // Looked at on every update: the file may have arrived or gone since.
    if (!QFileInfo(slot.photoPath).isFile() || m_thumbnails.failed(slot.photoPath, box)) {
        slot.photo->setPixmap(photoPlaceholder(kPhotoBox, dpr));
        return;
    }
    QPixmap picture = m_thumbnails.picture(slot.photoPath, box);
    if (picture.isNull()) {
        slot.photo->clear(); // decoding; ready() brings it
        return;
    }
    // Makes a 480 x 360 picture at a ratio of 2 take up 240 x 180 logical pixels; without it the
    // photo would overflow its fixed box.
    picture.setDevicePixelRatio(dpr);
    slot.photo->setPixmap(picture);
}

void LeakPanel::showPhotos()
{
    for (PhotoSlot& slot : m_slots)
        showPhoto(slot);
    m_repair->showPhotos();
}

// The size and the failure flag are not needed: showPhoto() asks the cache again and so finds
// either outcome. Both slots are tested, since they may name the same file.
void LeakPanel::thumbnailReady(const QString& path, QSize, bool)
{
    for (PhotoSlot& slot : m_slots) {
        if (slot.photoPath == path)
            showPhoto(slot);
    }
    m_repair->thumbnailReady(path);
}

void LeakPanel::save()
{
    if (!m_leak)
        return;
    const auto leak = m_leak; // the save's notification may bind this panel to another leak
    // The typed texts are handed over through m_detail, not read from the fields.
    saveTypedLeak(m_ctx.states.leakState, m_ctx.dialogs, m_ctx.tr(), m_detail, leak);
}

void LeakPanel::remove()
{
    if (!m_leak)
        return;
    // Holds the leak for the whole call, even if the panel is bound to another one meanwhile.
    const auto leak = m_leak;
    deleteLeak(m_ctx.states.leakState, m_ctx.dialogs, m_ctx.tr(), leak);
}
