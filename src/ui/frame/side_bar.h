#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class AppLocalizations;
class QLabel;

// One row of the side bar: icon and title; the highlighted one is white on the accent colour.
class SideBarEntry : public QWidget {
    Q_OBJECT
public:
    SideBarEntry(QString route, const QString& iconName, bool highlighted, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;
    const QString& route() const { return m_route; }
    bool isHighlighted() const { return m_highlighted; }
    // As a click does.
    void pick() { emit picked(m_route); }

signals:
    void picked(const QString& route);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyColors(bool hover);

    QString m_route;
    bool m_highlighted;
    QLabel* m_icon;
    QLabel* m_title;
};

// The four main destinations, 240 wide.
class SideBar : public QWidget {
    Q_OBJECT
public:
    SideBar(const QString& highlightRoute, QWidget* parent = nullptr);
    void retranslate(const AppLocalizations& l10n);
    const QList<SideBarEntry*>& entries() const { return m_entries; }

signals:
    // A route other than the highlighted one was picked.
    void routePicked(const QString& route);

private:
    QList<SideBarEntry*> m_entries;
};
