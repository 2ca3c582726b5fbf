#include "lockkeyindicators.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <map>

#if BRISKO_HAVE_X11 && QT_CONFIG(xcb)
// Xlib's headers define macros (Bool, None, Status, ...) that clash with Qt's names: last.
#include <X11/XKBlib.h>

namespace {

// The indicators by the names that XKB's keyboard descriptions give them.
const struct {
    LockKeyIndicators::Lock lock;
    const char* name;
} INDICATOR_NAMES[] = {
    {LockKeyIndicators::Lock::Kana, "Kana"},
    {LockKeyIndicators::Lock::Caps, "Caps Lock"},
    {LockKeyIndicators::Lock::Num, "Num Lock"},
    {LockKeyIndicators::Lock::Scroll, "Scroll Lock"},
};

}  // namespace

struct LockKeyIndicators::Xkb {
    Display* display = nullptr;
    int eventBase = -1;
    std::map<Lock, Atom> names;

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
        for (const auto& indicator : INDICATOR_NAMES)
            xkb->names[indicator.lock] = XInternAtom(xkb->display, indicator.name, False);
        // Only the indicator events are added; the selection Qt made for its own keyboard stays.
        XkbSelectEvents(xkb->display, XkbUseCoreKbd, XkbIndicatorStateNotifyMask,
                        XkbIndicatorStateNotifyMask);
        XFlush(xkb->display);
        return xkb;
    }

    bool isOn(Lock lock) const
    {
        const auto name = names.find(lock);
        Bool on = False;
        return name != names.end() &&
               XkbGetNamedIndicator(display, name->second, nullptr, &on, nullptr, nullptr) && on;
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
    return m_xkb && m_xkb->isOn(lock);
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
