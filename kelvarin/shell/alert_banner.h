#pragma once

#include <QFrame>

class QLabel;

namespace kelvarin {

// A call to the merchant inside the window, for systems without a notification area. It
// never takes the keyboard focus: the merchant may be typing to a buyer.
class AlertBanner : public QFrame {
    Q_OBJECT
public:
    explicit AlertBanner(QWidget* parent = nullptr);

    void showAlert(const QString& text);
    QString text() const;

private:
    QLabel* m_text;
};

} // namespace kelvarin
