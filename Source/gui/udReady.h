#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

// Tells a program that waits for this one (the start-up benchmark) when a window has become usable: every part watched
// has been painted while it showed what it must, and the event loop is back to take input. The line written then says
// what the parts showed, for the waiting program to check. Nothing is watched unless TOLLANBY_READY_FD names an open
// descriptor to write the line to.
class TReadySignal : public QObject
{
public:
    struct TPart
    {
        QWidget* Widget = nullptr;
        // Whether the widget shows what it must, asked as it is painted.
        std::function<bool()> Shown;
    };

    static constexpr const char* DescriptorVariable = "TOLLANBY_READY_FD";

    // Watches the parts of the window when a descriptor is named; the report is the line written.
    static void Watch(QWidget* window, std::vector<TPart> parts, std::function<QString()> report);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TReadySignal(QWidget* window, int descriptor, std::vector<TPart> parts, std::function<QString()> report);
    void Tell();

    int FDescriptor;
    std::vector<TPart> FParts;
    std::vector<bool> FPainted;
    std::function<QString()> FReport;
    bool FTelling = false;
};
