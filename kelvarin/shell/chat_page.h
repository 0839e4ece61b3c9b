#pragma once

#include <QString>
#include <functional>

class QImage;
class QPoint;
class QVariant;

namespace kelvarin {

// What the reply steps need of the chat page. The web engine view implements it;
// tests may record instead.
class ChatPage {
public:
    virtual ~ChatPage() = default;
    // Runs script; done is called once it has run (or the page is gone).
    virtual void runScript(const QString& script, std::function<void()> done) = 0;
    virtual void pressEnter() = 0;
    virtual void pressShiftTab() = 0;
    virtual void pressCtrlEnter() = 0;
    virtual void pressArrowDown() = 0;
    // The next time the page asks to choose a file, path is the answer (once).
    virtual void offerFile(const QString& path) = 0;
    // Runs script (a function body) in the program's own script world; done gets its result.
    virtual void evaluate(const QString& script, std::function<void(const QVariant&)> done) = 0;
    // A real left click at pos (page pixels).
    virtual void click(const QPoint& pos) = 0;
    // Puts image on the clipboard and pastes it into the focused page element.
    virtual void pastePicture(const QImage& image) = 0;
};

} // namespace kelvarin
