#pragma once

#include <QString>
#include <functional>

class QImage;

namespace kelvarin {

// What the reply steps need of the chat page. The web engine view implements it;
// tests may record instead.
class ChatPage {
public:
    virtual ~ChatPage() = default;
    // Runs script; done is called once it has run (or the page is gone).
    virtual void runScript(const QString& script, std::function<void()> done) = 0;
    virtual void focus() = 0;
    virtual void pressEnter() = 0;
    virtual void pressShiftTab() = 0;
    // Puts image on the clipboard and pastes it into the focused page element.
    virtual void pastePicture(const QImage& image) = 0;
};

} // namespace kelvarin
