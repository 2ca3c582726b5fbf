// The keyboard's lock lights (kana, caps, num and scroll lock) for the status bar. On X11 they are
// read through XKB and followed through its indicator events, without polling; on other platforms
// and offscreen no light is known, and all count as off.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <memory>

class LockKeyIndicators : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    enum class Lock { Kana, Caps, Num, Scroll };

    explicit LockKeyIndicators(QObject* parent = nullptr);
    ~LockKeyIndicators() override;

    bool isOn(Lock lock) const;

signals:
    // A light went on or off.
    void changed();

protected:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Xkb;
    std::unique_ptr<Xkb> m_xkb;  // null where XKB cannot be reached
};
