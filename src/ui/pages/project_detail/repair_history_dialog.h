#pragma once

#include <memory>

#include <QDialog>

#include "models/leak.h"
#include "ui/frame/app_context.h"

class QTreeWidget;

// The status changes of one leak's repair, oldest first: when, status, who and the note given
// with each, as `quor history` prints them. Only shows; Close (the default) or Esc leaves it.
class RepairHistoryDialog : public QDialog {
    Q_OBJECT
public:
    RepairHistoryDialog(AppContext& ctx, const std::shared_ptr<Leak>& leak, QWidget* parent = nullptr);

    QTreeWidget* list() const { return m_list; }

private:
    QTreeWidget* m_list = nullptr;
};

// How the leak is named in the history's title and button: its tag, or its id where it has none.
QString leakShownName(const Leak& leak);
