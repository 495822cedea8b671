/*
 * Builds a modal window once, in the constructor, from the status changes stored for one leak at
 * that moment. The title names the leak, and under it stands either a four-column list or a single
 * line of text when there are no changes. Nothing refreshes the list afterwards, so a later change
 * shows only in a newly built dialog.
 */
#include "ui/pages/project_detail/repair_history_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "commands/repair_commands.h"
#include "l10n/app_localizations.h"
#include "ui/frame/theme.h"

QString leakShownName(const Leak& leak)
{
    return QString::fromStdString(leak.tag.empty() ? leak.id : leak.tag);
}

// `leak` is dereferenced at once and must not be null; it is not kept, so the dialog does not
// extend the leak's life.
RepairHistoryDialog::RepairHistoryDialog(AppContext& ctx, const std::shared_ptr<Leak>& leak, QWidget* parent)
    : QDialog(parent)
{
    const AppLocalizations& t = ctx.tr();
    const QString title = t.repairHistoryButtonName().arg(leakShownName(*leak));
    setObjectName("repairHistoryDialog");
    setWindowTitle(title);
    setModal(true);
    // A frame of its own, as the window's other dialogs have, for desktops that draw none.
    setStyleSheet(
        QString("QDialog#repairHistoryDialog { background: white; border: 1px solid %1; border-radius: 6px; }")
            .arg(Theme::css(Theme::dialogBorder)));
    setMinimumWidth(560);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto* heading = new QLabel(title);
    heading->setObjectName("dialogTitle");
    heading->setWordWrap(true);
    QFont font = heading->font();
    font.setPixelSize(20);
    font.setBold(true);
    heading->setFont(font);
    column->addWidget(heading);

    const std::vector<RepairHistoryLine> lines = repairHistoryLines(ctx.states, leak->id, t);
    // With no changes the tree is never made and list() stays null, which a caller has to allow
    // for.
    if (lines.empty()) {
        auto* none = new QLabel(t.repairHistoryEmpty());
        none->setObjectName("repairHistoryEmpty");
        none->setWordWrap(true);
        column->addWidget(none);
    } else {
        m_list = new QTreeWidget;
        m_list->setObjectName("repairHistory");
        m_list->setAccessibleName(title);
        m_list->setRootIsDecorated(false);
        // The rows keep the order they are added in, which scrolling to the bottom relies on.
        m_list->setSortingEnabled(false);
        m_list->setWordWrap(true);
        m_list->setMinimumHeight(160);
        m_list->setHeaderLabels({ t.repairHistoryWhen(), repairFieldLabel(RepairField::Status, t), t.repairHistoryWho(),
            repairFieldLabel(RepairField::Note, t) });
        for (const RepairHistoryLine& line : lines) {
            new QTreeWidgetItem(m_list,
                { QString::fromStdString(line.when), QString::fromStdString(line.status),
                    QString::fromStdString(line.who), QString::fromStdString(line.note) });
        }
        m_list->header()->setStretchLastSection(true);
        // Runs after the rows are in, since the widths are measured from them. The fourth column,
        // the note, takes the room left.
        for (int c = 0; c < 3; ++c)
            m_list->resizeColumnToContents(c);
        // The latest change in view.
        m_list->scrollToBottom();
        column->addWidget(m_list, 1);
    }

    auto* buttons = new QDialogButtonBox;
    QPushButton* close = buttons->addButton(t.close(), QDialogButtonBox::RejectRole);
    close->setObjectName("closeHistory");
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}
