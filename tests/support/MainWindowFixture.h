#pragma once

#include "ConfigFixture.h"
#include "users/cbUsers.h"
#include "udCardPreview.h"
#include "udMain.h"

#include <QTest>

// A main window on the fixture's data folder, whose default database already exists and is closed, so that
// start-up opens it as the program does.
class MainWindowFixture : public ConfigFixture
{
protected:
    MainWindowFixture() : users(session.Users()), window(session) { dm.CloseDatabase(); }

    // Stores the site details (so start-up asks nothing) and the given settings, then starts the window.
    void Start(const QString& settingsUpdate = QString(), TEdition edition = TEdition::Quintrel)
    {
        ASSERT_TRUE(dm.OpenDatabase());
        StoreSiteDetails(edition);
        if (!settingsUpdate.isEmpty())
            Execute(QStringLiteral("UPDATE tblSettings SET ") + settingsUpdate);
        dm.CloseDatabase();
        ASSERT_TRUE(window.FormCreate({}));
    }

    // Adds people (each "(columns) VALUES (...)"), starts the window and shows it.
    void StartShown(const QStringList& people, const QString& settingsUpdate = QString())
    {
        ASSERT_TRUE(dm.OpenDatabase());
        for (const QString& person : people)
            Execute(QStringLiteral("INSERT INTO Details ") + person);
        dm.CloseDatabase();
        Start(settingsUpdate);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Its activation comes later: a dialog opened before it would lose its focus, and its keys, to the window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    template <class TChild>
    TChild* Child(const char* name)
    {
        auto* child = window.findChild<TChild*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    bool Shown(const char* widgetName) { return Child<QWidget>(widgetName)->isVisibleTo(&window); }
    // The card preview shows a photo, rather than saying why there is none.
    bool ShowsPhoto() { return !Child<TCardPreview>("pnlCardData")->Face().Photo.isNull(); }

    TcbUsers& users;
    TfdMain window;
};
