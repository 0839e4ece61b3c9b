#pragma once

#include "chat_page.h"

#include <QPointer>

namespace kelvarin {

class BrowserView;

// The chat page as shown in a browser view. Does nothing once the view is gone.
class WebChatPage : public ChatPage {
public:
    explicit WebChatPage(BrowserView* view) : m_view(view) {}

    void runScript(const QString& script, std::function<void()> done) override;
    void pressEnter() override;
    void pressShiftTab() override;
    void pastePicture(const QImage& image) override;
    void pressCtrlEnter() override;
    void pressArrowDown() override;
    void offerFile(const QString& path) override;
    void evaluate(const QString& script, std::function<void(const QVariant&)> done) override;
    void click(const QPoint& pos) override;

private:
    QPointer<BrowserView> m_view;
};

} // namespace kelvarin
