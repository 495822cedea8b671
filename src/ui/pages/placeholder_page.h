#pragma once

#include <functional>

#include "ui/frame/page.h"

// A screen whose content is not there yet: its title inside the frame.
class PlaceholderPage : public ScaffoldPage {
    Q_OBJECT
public:
    PlaceholderPage(AppContext& ctx, QString pageRoute, QString highlight, std::function<QString()> title);

protected:
    QWidget* buildContent() override;

private:
    std::function<QString()> m_title;
};
