/*
 * Tests the connectivity probes from the table parsers up to live use. The route parsers must find
 * a usable default route in IPv4 or IPv6 table text. NetworkManager state numbers map to online or
 * offline, and loopback URLs count as this machine. This binary is re-run inside a private network
 * namespace to watch the route answer flip as a default route comes and goes. Against a fake
 * NetworkManager on a private bus, the probe must never block and must follow StateChanged, using
 * the fallback probe when NetworkManager is silent or absent.
 */
#include "platform/Connectivity.h"
#include "support/FakeNetworkManager.h"
#include "support/StallProbe.h"
#include "support/TestEnv.h"

#include "support/Require.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <iostream>

TEST(RouteProbe, DefaultRouteTables)
{
    // Header row of the IPv4 table; every IPv4 case starts with it, so the parser must skip it and
    // must return false on a table with no rows.
    const QByteArray head = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    struct Case {
        const char* name;
        QByteArray v4, v6;
        bool online;
    };
    // Thirty-two hex zeros, the all-zero IPv6 address used as destination and source in the IPv6
    // rows.
    const QByteArray zero6(32, '0');
    // The two eth0 default rows differ only in the flags field, 0003 against 0002, and only the
    // first counts. A default on lo never counts. An IPv6 reject row on lo gives false while a
    // default via wlan0 gives true. Unreadable input in both tables must give false.
    const Case cases[] = {
        { "no routes", head, "", false },
        { "default via eth0", head + "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", "", true },
        { "only a local net", head + "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n", "", false },
        { "default on loopback", head + "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", "", false },
        { "default route down", head + "eth0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n", "", false },
        { "ipv6 default", head, zero6 + " 00 " + zero6 + " 00 fe800000000000000000000000000001 00000400 00000001 00000000 00000003 wlan0\n", true },
        { "ipv6 reject", head, zero6 + " 00 " + zero6 + " 00 " + zero6 + " ffffffff 00000001 00000000 00200200 lo\n", false },
        { "garbage", "\x01\x02\n\n\t\t\t", "not a table", false },
    };
    // A case is online when either table holds a default route, so an IPv4-only or IPv6-only
    // machine is still online.
    for (const Case& c : cases)
        EXPECT_EQ(RouteProbe::HasDefaultRoute4(c.v4) || RouteProbe::HasDefaultRoute6(c.v6), c.online) << c.name;
}

TEST(NetworkManagerProbe, StatesThatCountAsConnected)
{
    EXPECT_FALSE(NetworkManagerProbe::StateIsOnline(20));  // disconnected
    EXPECT_FALSE(NetworkManagerProbe::StateIsOnline(40));  // connecting
    // States 50 and up count as online and 40 does not, so an unfinished connection is reported
    // offline.
    EXPECT_TRUE(NetworkManagerProbe::StateIsOnline(50));
    EXPECT_TRUE(NetworkManagerProbe::StateIsOnline(70));
}

TEST(Connectivity, SiteOnThisMachine)
{
    // Any 127.x.y.z address, the name localhost and [::1] with or without a port or path count as
    // local; a plain LAN address and the empty string do not.
    EXPECT_TRUE(IsOnThisMachine("http://127.0.0.1:8780"));
    EXPECT_TRUE(IsOnThisMachine("http://127.5.6.7/x"));
    EXPECT_TRUE(IsOnThisMachine("http://localhost:80"));
    EXPECT_TRUE(IsOnThisMachine("http://[::1]:8780/"));
    EXPECT_FALSE(IsOnThisMachine("http://label.example"));
    EXPECT_FALSE(IsOnThisMachine("http://10.0.0.1"));
    EXPECT_FALSE(IsOnThisMachine(""));
}

// Run inside a network namespace by the test below (disabled on its own): prints what the
// route probe sees.
TEST(ConnectivityNamespace, DISABLED_ChildReport)
{
    // The parent test collects these ONLINE=0 or ONLINE=1 lines from the child's standard output
    // in the order printed.
    std::cout << "ONLINE=" << RouteProbe().IsOnline() << std::endl;
}

// A private network namespace whose default route is switched off, on and off again.
TEST(ConnectivityNamespace, DefaultRouteSwitchesTheAnswer)
{
    const QString self = QCoreApplication::applicationFilePath();
    // Re-runs this same binary, filtered down to the disabled child test so that it runs only when
    // asked.
    const QString probe = QStringLiteral("'%1' --gtest_also_run_disabled_tests --gtest_filter=ConnectivityNamespace.DISABLED_ChildReport").arg(self);
    const QString script = probe
        + "; ip link add v0 type veth peer name v1 && ip link set v0 up && ip link set v1 up"
          " && ip addr add 10.200.0.1/24 dev v0 && ip route add default via 10.200.0.2 dev v0; "
        + probe + "; ip route del default; " + probe;
    QProcess p;
    p.start(QStringLiteral("unshare"), { QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"), script });
    // Waits up to 30 s for the whole shell script, including all three child runs.
    if (!p.waitForFinished(30000))
        FAIL() << "unshare did not finish";
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    // Namespaces count as available when unshare exited cleanly or at least one probe printed;
    // otherwise the test reports the component as missing together with unshare's error text.
    ORV_REQUIRE_COMPONENT("network namespaces (unshare -n): " + p.readAllStandardError().toStdString(),
                          p.exitCode() == 0 || out.contains(QLatin1String("ONLINE=")));
    QStringList seen;
    for (const auto& m : QRegularExpression(QStringLiteral("ONLINE=(\\d)")).globalMatch(out))
        seen << m.captured(1);
    EXPECT_EQ(seen, (QStringList { "0", "1", "0" })) << out.toStdString();
}

namespace {
// A fallback probe whose answer is fixed by each case, standing in for the route probe.
struct Fixed : IConnectivityProbe {
    explicit Fixed(bool online) : Online(online) { }
    bool IsOnline() override { return Online; }
    bool Online;
};

}

TEST(NetworkManagerProbe, NeverWaitsAndFollowsTheStateSignal)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.Address.isEmpty()) << "dbus-daemon did not start";
    struct Case {
        const char* name;
        bool registered;   // a NetworkManager is on the bus
        int answer;        // its answer to State, -1: never answers
        bool fallback;     // what the route probe says
        bool before;       // the answer until a StateChanged signal
    };
    const Case cases[] = {
        { "answers connected", true, 70, false, true },
        { "answers disconnected", true, 20, true, false },
        { "never answers: the routes decide", true, -1, true, true },
        { "not on the bus: the routes decide", false, 0, false, false },
    };
    // Gives each case's bus connections distinct names, since they all share one private bus.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDBusConnection nmBus = bus.Connect(QStringLiteral("nm%1").arg(n));
        // A negative answer makes the fake never reply to the State query.
        FakeNetworkManager nm(c.answer);
        if (c.registered) {
            ASSERT_TRUE(nmBus.registerVirtualObject(FakeNetworkManager::Path, &nm));
            ASSERT_TRUE(nmBus.registerService(FakeNetworkManager::Service));
        }
        StallProbe stall;
        int told = 0;
        // Counts how often the probe reports a change; it is cleared again at the end of each
        // case.
        SetConnectivityListener([&] { ++told; });
        QElapsedTimer t;
        t.start();
        // The probe gets its own connection, separate from the one the fake registers on, and the
        // fallback is consulted when NetworkManager gives no state.
        NetworkManagerProbe probe(bus.Connect(QStringLiteral("probe%1").arg(n++)), std::make_shared<Fixed>(c.fallback));
        probe.IsOnline();
        // Both construction and the first question must return within 200 ms, scaled by the
        // environment's slowdown, even when the fake never answers.
        EXPECT_LT(t.elapsed(), 200 * TestEnv::Slowdown()) << "creating and asking does not wait for NetworkManager";
        // Only a registered fake that replies gives a first state, and that first state must reach
        // the listener exactly once.
        if (c.answer >= 0 && c.registered) {
            ASSERT_TRUE(TestEnv::WaitFor([&] { return probe.HasState(); }, 5000));
            EXPECT_EQ(told, 1) << "the first answer is told";
        }
        const int toldBefore = told;
        // Asked like the idle handler asks, for a while: the answer stands and nothing waits.
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(probe.IsOnline(), c.before);
            TestEnv::WaitFor([] { return false; }, 10);
        }
        // A wait for the silent NetworkManager would stop the thread for half a second at a time.
        EXPECT_LT(stall.LongestGapMs(), 200 * TestEnv::Slowdown());
        if (c.registered) {
            // Sends the opposite state: 20 when the answer was online, 70 when it was offline. For
            // the silent case the answer was online from the routes, so a disconnected signal must
            // turn it offline.
            FakeNetworkManager::EmitState(nmBus, c.before ? 20 : 70);
            EXPECT_TRUE(TestEnv::WaitFor([&] { return probe.IsOnline() != c.before; }, 5000)) << "the signal counts";
            EXPECT_EQ(told, toldBefore + 1) << "and is told at once";
            // At most one State call is allowed, so the probe may not poll after its first query.
            EXPECT_LE(nm.Calls, 1) << "one query at start, then only signals";
            // Removes the fake so that the next case starts with no NetworkManager on the bus.
            nmBus.unregisterService(FakeNetworkManager::Service);
            nmBus.unregisterObject(FakeNetworkManager::Path);
        } else {
            EXPECT_EQ(told, 0);
        }
        SetConnectivityListener({});
    }
}
