#include "udReady.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>

namespace {

// What has arrived on the read end by now, waiting up to the time given.
std::string Arrived(int descriptor, int waitMs)
{
    std::string text;
    pollfd waiting{descriptor, POLLIN, 0};
    QElapsedTimer timer;
    timer.start();
    while (text.find('\n') == std::string::npos && timer.elapsed() <= waitMs) {
        QCoreApplication::processEvents();
        if (::poll(&waiting, 1, 10) > 0) {
            char buffer[128];
            const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
            if (got <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }
    return text;
}

} // namespace

// The start-up benchmark's measure: told once the part is on the screen showing what it must, never for a paint
// into a picture, nor for one that showed something else.
TEST(ReadySignal, TellsOnceThePartIsOnTheScreenShowingWhatItMust)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    qputenv(TReadySignal::DescriptorVariable, QByteArray::number(ends[1]));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QLineEdit;
    layout->addWidget(box);
    TReadySignal::Watch(&window, {{box, [box] { return box->text() == QLatin1String("1001"); }}},
                        [box] { return QStringLiteral("ready %1").arg(box->text()); });
    // What the program starts does not get the descriptor.
    EXPECT_FALSE(qEnvironmentVariableIsSet(TReadySignal::DescriptorVariable));

    box->setText(QStringLiteral("1001"));
    window.grab();
    EXPECT_EQ(Arrived(ends[0], 50), "");

    box->clear();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(Arrived(ends[0], 50), "");

    box->setText(QStringLiteral("1001"));
    EXPECT_EQ(Arrived(ends[0], 5000), "ready 1001\n");
    ::close(ends[0]);
}
