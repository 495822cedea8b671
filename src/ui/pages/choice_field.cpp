#include "ui/pages/choice_field.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ui/frame/theme.h"

ChoiceBox::ChoiceBox(QWidget* parent)
    : QComboBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setStyleSheet(Theme::choiceStyle());
    setCursor(Qt::PointingHandCursor);
    connect(this, &QComboBox::activated, this, [this](int index) { emit chosen(itemData(index).toString()); });
}

void ChoiceBox::setChoices(const QList<std::pair<QString, QString>>& choices)
{
    const QString kept = value();
    const QSignalBlocker block(this);
    clear();
    for (const auto& [label, value] : choices)
        addItem(label, value);
    setValue(kept);
}

void ChoiceBox::setValue(const QString& value)
{
    const QSignalBlocker block(this);
    setCurrentIndex(findData(value));
}

QString ChoiceBox::value() const
{
    return currentData().toString();
}

void ChoiceBox::wheelEvent(QWheelEvent* event)
{
    if (hasFocus())
        QComboBox::wheelEvent(event);
    else
        event->ignore();
}

ChoiceField::ChoiceField(const QString& key, QWidget* parent)
    : QWidget(parent)
{
    setObjectName("formField:" + key);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The label and the empty line under the menu have the sizes of a text field's label and
    // counter, so that the menu lines up with the text fields beside it.
    const auto small = [](QLabel* label, int pixelSize) {
        QFont font = label->font();
        font.setPixelSize(pixelSize);
        label->setFont(font);
        return label;
    };
    m_label = small(new QLabel, 13);
    m_label->setObjectName("label:" + key);
    m_label->setWordWrap(true);
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, Theme::secondaryText);
    m_label->setPalette(p);
    column->addWidget(m_label);
    m_box = new ChoiceBox;
    m_box->setObjectName("field:" + key);
    m_label->setBuddy(m_box);
    column->addWidget(m_box);
    column->addWidget(small(new QLabel(" "), 12));
}

void ChoiceField::setLabel(const QString& label)
{
    m_label->setText(label);
    m_box->setAccessibleName(label);
}
