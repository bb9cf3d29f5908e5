#include "scrolled_page.h"

#include <QScrollArea>
#include <QVBoxLayout>

QVBoxLayout* ScrolledPage(QWidget* window, const QString& scrollName, const QString& pageName)
{
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(window);
    scroll->setObjectName(scrollName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* page = new QWidget;
    page->setObjectName(pageName);
    auto* layout = new QVBoxLayout(page);  // before the page goes in, so that it is shown with it
    scroll->setWidget(page);
    return layout;
}
