#pragma once

#include <utility>

#include <QComboBox>
#include <QList>
#include <QWidget>

class QLabel;

// A menu of choices in the look of the text fields. On a scrolling page the mouse wheel scrolls
// the page unless the menu has the keyboard focus, so that scrolling past a menu never changes it.
class ChoiceBox : public QComboBox {
    Q_OBJECT
public:
    explicit ChoiceBox(QWidget* parent = nullptr);

    // The entries as (label, value); the value chosen stays chosen when it is among them.
    void setChoices(const QList<std::pair<QString, QString>>& choices);
    // Chooses the entry of `value` without telling (no chosen()); an unknown value chooses none.
    void setValue(const QString& value);
    QString value() const;

signals:
    // The user chose an entry.
    void chosen(const QString& value);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

// A labelled menu that lines up with the text fields of a form row (ui/pages/form_field.h): the label
// above, the menu, and below it the line where a text field shows its counter. Object names:
// "label:<key>", "field:<key>".
class ChoiceField : public QWidget {
    Q_OBJECT
public:
    explicit ChoiceField(const QString& key, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    ChoiceBox* box() const { return m_box; }

private:
    QLabel* m_label;
    ChoiceBox* m_box;
};
