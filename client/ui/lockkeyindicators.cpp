#include "lockkeyindicators.h"

#include <QCoreApplication>
#include <QGuiApplication>

#if BRISKO_HAVE_X11 && QT_CONFIG(xcb)
// Xlib's headers define macros (Bool, None, Status, ...) that clash with Qt's names: last.
#include <X11/XKBlib.h>

// The indicators by the names that XKB's keyboard descriptions give them.
struct LockKeyIndicators::Xkb {
    Display* display = nullptr;
    int eventBase = -1;
    Atom names[4] = {};

    static std::unique_ptr<Xkb> open()
    {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->display())
            return nullptr;
        auto xkb = std::make_unique<Xkb>();
        xkb->display = x11->display();
        int opcode = 0, errorBase = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (!XkbQueryExtension(xkb->display, &opcode, &xkb->eventBase, &errorBase, &major, &minor))
            return nullptr;
        const char* indicatorNames[4] = {"Kana", "Caps Lock", "Num Lock", "Scroll Lock"};
        for (int i = 0; i < 4; ++i)
            xkb->names[i] = XInternAtom(xkb->display, indicatorNames[i], False);
        // Only the indicator events are added; the selection Qt made for its own keyboard stays.
        XkbSelectEvents(xkb->display, XkbUseCoreKbd, XkbIndicatorStateNotifyMask,
                        XkbIndicatorStateNotifyMask);
        XFlush(xkb->display);
        return xkb;
    }

    bool isOn(int index) const
    {
        Bool on = False;
        return XkbGetNamedIndicator(display, names[index], nullptr, &on, nullptr, nullptr) && on;
    }

    // XKB's events share one event code; the second byte tells which kind it is.
    bool isIndicatorEvent(const void* event) const
    {
        const auto* bytes = static_cast<const unsigned char*>(event);
        return (bytes[0] & 0x7F) == eventBase && bytes[1] == XkbIndicatorStateNotify;
    }
};

LockKeyIndicators::LockKeyIndicators(QObject* parent) : QObject(parent), m_xkb(Xkb::open())
{
    if (m_xkb)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

bool LockKeyIndicators::isOn(Lock lock) const
{
    return m_xkb && m_xkb->isOn(int(lock));
}

bool LockKeyIndicators::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType == "xcb_generic_event_t" && m_xkb->isIndicatorEvent(message))
        emit changed();
    return false;
}

#else

struct LockKeyIndicators::Xkb {};

LockKeyIndicators::LockKeyIndicators(QObject* parent) : QObject(parent) {}

bool LockKeyIndicators::isOn(Lock) const
{
    return false;
}

bool LockKeyIndicators::nativeEventFilter(const QByteArray&, void*, qintptr*)
{
    return false;
}

#endif

// The filter leaves the application's list by itself.
LockKeyIndicators::~LockKeyIndicators() = default;
