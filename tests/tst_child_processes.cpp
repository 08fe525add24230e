#include "StandIn.h"
#include "TestEnvironment.h"

#include "app/ChildProcesses.h"
#include "app/ProcessRunner.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace orvex;
using orvex::test::StandIn;

namespace {

// A child that runs until it is ended.
std::unique_ptr<ProcessRunner> sleeper(const QString &owner)
{
    auto runner = std::make_unique<ProcessRunner>();
    runner->set_owner(owner);
    runner->start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    return runner;
}

QList<qint64> sorted(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

class TestChildProcesses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::TestEnvironment::isolate(); }

    void cleanup()
    {
        // Nothing a failed case left behind may confuse the next one.
        ChildProcesses::instance().kill_all();
        QTRY_COMPARE(ChildProcesses::instance().running_count(), 0);
    }

    void children_are_listed_by_owner_and_stopped_by_owner()
    {
        ChildProcesses &children = ChildProcesses::instance();
        auto a1 = sleeper(QStringLiteral("a"));
        auto a2 = sleeper(QStringLiteral("a"));
        auto b = sleeper(QStringLiteral("b"));
        QSignalSpy a1_finished(a1.get(), &ProcessRunner::finished);
        QSignalSpy a2_finished(a2.get(), &ProcessRunner::finished);
        QSignalSpy b_finished(b.get(), &ProcessRunner::finished);
        QTRY_VERIFY(a1->process_id() > 0 && a2->process_id() > 0 && b->process_id() > 0);

        QCOMPARE(children.running_count(), 3);
        QVERIFY(children.any_running(QStringLiteral("a")));
        QVERIFY(children.any_running(QStringLiteral("b")));
        QVERIFY(!children.any_running(QStringLiteral("c")));
        QCOMPARE(sorted(children.process_ids(QStringLiteral("a"))), sorted({a1->process_id(), a2->process_id()}));
        QCOMPARE(children.process_ids(QStringLiteral("b")), QList<qint64>{b->process_id()});
        QCOMPARE(sorted(children.process_ids()), sorted({a1->process_id(), a2->process_id(), b->process_id()}));

        const qint64 a1_pid = a1->process_id();
        const qint64 a2_pid = a2->process_id();
        children.stop(QStringLiteral("a"));
        QTRY_COMPARE(a1_finished.size(), 1);
        QTRY_COMPARE(a2_finished.size(), 1);
        QVERIFY(a1_finished.first().first().value<ProcessRunner::Result>().stopped);
        QVERIFY(!StandIn::process_alive(a1_pid));
        QVERIFY(!StandIn::process_alive(a2_pid));
        // Only a's children ended: b's runs on and is the only one listed.
        QVERIFY(b->is_running());
        QVERIFY(StandIn::process_alive(b->process_id()));
        QVERIFY(b_finished.isEmpty());
        QVERIFY(!children.any_running(QStringLiteral("a")));
        QCOMPARE(children.process_ids(), QList<qint64>{b->process_id()});
        QCOMPARE(children.running_count(), 1);
    }

    void kill_all_ends_every_owner()
    {
        ChildProcesses &children = ChildProcesses::instance();
        auto a = sleeper(QStringLiteral("a"));
        auto b = sleeper(QStringLiteral("b"));
        auto unnamed = sleeper(QString());
        QSignalSpy a_finished(a.get(), &ProcessRunner::finished);
        QSignalSpy b_finished(b.get(), &ProcessRunner::finished);
        QSignalSpy unnamed_finished(unnamed.get(), &ProcessRunner::finished);
        QTRY_VERIFY(a->process_id() > 0 && b->process_id() > 0 && unnamed->process_id() > 0);
        QCOMPARE(children.running_count(), 3);
        const QList<qint64> pids = children.process_ids();
        QCOMPARE(pids.size(), 3);

        children.kill_all();
        QTRY_COMPARE(a_finished.size(), 1);
        QTRY_COMPARE(b_finished.size(), 1);
        QTRY_COMPARE(unnamed_finished.size(), 1);
        for (qint64 pid : pids)
            QVERIFY2(!StandIn::process_alive(pid), qPrintable(QString::number(pid)));
        QCOMPARE(children.running_count(), 0);
        QVERIFY(children.process_ids().isEmpty());
    }

    void stop_all_ends_every_owner()
    {
        ChildProcesses &children = ChildProcesses::instance();
        auto a = sleeper(QStringLiteral("a"));
        auto b = sleeper(QStringLiteral("b"));
        QSignalSpy a_finished(a.get(), &ProcessRunner::finished);
        QSignalSpy b_finished(b.get(), &ProcessRunner::finished);
        QTRY_VERIFY(a->process_id() > 0 && b->process_id() > 0);

        children.stop_all();
        QTRY_COMPARE(a_finished.size(), 1);
        QTRY_COMPARE(b_finished.size(), 1);
        QCOMPARE(children.running_count(), 0);
    }

    void a_child_that_ends_or_a_runner_that_goes_leaves_the_list()
    {
        ChildProcesses &children = ChildProcesses::instance();

        // Ends by itself.
        ProcessRunner quick;
        quick.set_owner(QStringLiteral("a"));
        QSignalSpy quick_finished(&quick, &ProcessRunner::finished);
        quick.start(QStringLiteral("/bin/true"), {});
        QVERIFY(quick_finished.wait(10000));
        QVERIFY(!children.any_running(QStringLiteral("a")));

        // Cannot start: never stays listed.
        ProcessRunner missing;
        missing.set_owner(QStringLiteral("a"));
        QSignalSpy missing_finished(&missing, &ProcessRunner::finished);
        missing.start(QStringLiteral("/nonexistent/program"), {});
        QTRY_COMPARE(missing_finished.size(), 1);
        QVERIFY(!children.any_running(QStringLiteral("a")));

        // Destroyed while its child runs: it leaves the list and takes the child along.
        auto doomed = sleeper(QStringLiteral("b"));
        auto kept = sleeper(QStringLiteral("b"));
        QTRY_VERIFY(doomed->process_id() > 0 && kept->process_id() > 0);
        const qint64 doomed_pid = doomed->process_id();
        QCOMPARE(children.running_count(), 2);
        doomed.reset();
        QCOMPARE(children.running_count(), 1);
        QCOMPARE(children.process_ids(QStringLiteral("b")), QList<qint64>{kept->process_id()});
        QTRY_VERIFY(!StandIn::process_alive(doomed_pid));

        // Asking the registry after the runner went must not touch it.
        QSignalSpy kept_finished(kept.get(), &ProcessRunner::finished);
        children.stop(QStringLiteral("b"));
        QTRY_COMPARE(kept_finished.size(), 1);
        QCOMPARE(children.running_count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestChildProcesses)
#include "tst_child_processes.moc"
