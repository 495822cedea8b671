#pragma once

#include <QObject>

// A change notifier: observers connect to changed() and are called synchronously, in the order
// in which they connected.
class Notifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed();

protected:
    void notifyListeners() { emit changed(); }
};
