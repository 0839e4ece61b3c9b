/*
 * Passes page actions on to the browser view, checking each time that the guarded pointer still
 * holds one. With the view gone, keys, clicks, files and pictures are dropped, while the two calls
 * that take a callback answer it at once, so a caller waiting for done is not left hanging.
 */
#include "web_chat_page.h"

#include "browser_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

namespace kelvarin {

namespace {
constexpr int kEnter = 13;
constexpr int kTab = 9;
constexpr int kKeyV = 86;
constexpr int kArrowDown = 40;
} // namespace

void WebChatPage::runScript(const QString& script, std::function<void()> done) {
    if (!m_view)
        return done();
    // The view's bool is dropped, so done says only that the script is over, not how it went.
    m_view->runScript(script, [done](bool) { done(); });
}

void WebChatPage::pressEnter() {
    if (m_view)
        m_view->sendKey(kEnter);
}

void WebChatPage::pressShiftTab() {
    if (m_view)
        m_view->sendKey(kTab, Qt::ShiftModifier);
}

void WebChatPage::pressCtrlEnter() {
    if (m_view)
        m_view->sendKey(kEnter, Qt::ControlModifier);
}

void WebChatPage::pressArrowDown() {
    if (m_view)
        m_view->sendKey(kArrowDown);
}

void WebChatPage::offerFile(const QString& path) {
    if (m_view)
        m_view->offerFile(path);
}

void WebChatPage::evaluate(const QString& script, std::function<void(const QVariant&)> done) {
    // An invalid QVariant stands for no answer.
    if (!m_view)
        return done(QVariant());
    m_view->evaluate(script, std::move(done));
}

void WebChatPage::click(const QPoint& pos) {
    if (m_view)
        m_view->click(pos);
}

void WebChatPage::pastePicture(const QImage& image) {
    if (!m_view)
        return;
    // The picture must be on the clipboard before Ctrl+V is sent; it replaces whatever was copied
    // there.
    QGuiApplication::clipboard()->setImage(image);
    m_view->sendKey(kKeyV, Qt::ControlModifier);
}

} // namespace kelvarin
