#include "udReady.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <QWidget>

#include <unistd.h>

#include <algorithm>

void TReadySignal::Watch(QWidget* window, std::vector<TPart> parts, std::function<QString()> report)
{
    bool named = false;
    const int descriptor = qEnvironmentVariableIntValue(DescriptorVariable, &named);
    if (!named || descriptor < 0)
        return;
    // What this program starts must not write into the waiting program's pipe.
    qunsetenv(DescriptorVariable);
    new TReadySignal(window, descriptor, std::move(parts), std::move(report));
}

TReadySignal::TReadySignal(QWidget* window, int descriptor, std::vector<TPart> parts, std::function<QString()> report)
    : QObject(window), FDescriptor(descriptor), FParts(std::move(parts)), FPainted(FParts.size(), false),
      FReport(std::move(report))
{
    for (const TPart& part : FParts)
        part.Widget->installEventFilter(this);
}

bool TReadySignal::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Paint || FTelling)
        return false;
    for (std::size_t i = 0; i < FParts.size(); ++i) {
        QWidget* widget = FParts[i].Widget;
        // A paint into a picture (grab, render) is not the screen.
        const QWindow* window = widget->window()->windowHandle();
        const bool onScreen = widget->isVisible() && window && window->isExposed();
        if (widget == watched && onScreen && !FPainted[i] && FParts[i].Shown())
            FPainted[i] = true;
    }
    if (std::all_of(FPainted.begin(), FPainted.end(), [](bool painted) { return painted; })) {
        FTelling = true;
        // Once the paint in hand is on the screen and the event loop runs again.
        QTimer::singleShot(0, this, &TReadySignal::Tell);
    }
    return false;
}

void TReadySignal::Tell()
{
    for (const TPart& part : FParts)
        part.Widget->removeEventFilter(this);
    const QByteArray line = (FReport() + QLatin1Char('\n')).toUtf8();
    // The waiting program may be gone: nothing depends on the line arriving.
    [[maybe_unused]] const ssize_t written = ::write(FDescriptor, line.constData(), static_cast<size_t>(line.size()));
    ::close(FDescriptor);
    deleteLater();
}
