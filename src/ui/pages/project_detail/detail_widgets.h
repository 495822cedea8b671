#pragma once

#include <QBoxLayout>
#include <QWidget>

class QFrame;
class QLabel;

// Small pieces the panels of the project screen share.
namespace DetailWidgets {

// Below this width a panel's two columns stack into one.
inline constexpr int kTwoColumnWidth = 620;

// The screen title: bold, 16 points.
QLabel* header(const QString& name);
// A section heading: bold, 14 points, in the accent colour.
QLabel* subHeader(const QString& name);
QFrame* divider();

} // namespace DetailWidgets

// Two columns of equal width side by side, stacked once the row is narrower than `stackBelow`.
class ResponsiveColumns : public QWidget {
    Q_OBJECT
public:
    ResponsiveColumns(int stackBelow, int spacing, QWidget* parent = nullptr);
    QVBoxLayout* left() const { return m_left; }
    QVBoxLayout* right() const { return m_right; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_stackBelow;
    QBoxLayout* m_row;
    QVBoxLayout* m_left;
    QVBoxLayout* m_right;
};
