#ifndef VELMORA_TESTS_PLATFORM_QT_TEST_CHILD_H
#define VELMORA_TESTS_PLATFORM_QT_TEST_CHILD_H

// A test run again in a child process of its program: for what is fixed
// once per process (the environment's session bus), and for what could
// hang, which a deadline on the child turns into a failure.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <cstdlib>

// True in the child.
inline bool inTestChild() { return std::getenv("VELMORA_TEST_CHILD") != nullptr; }

// Runs the current test again in a child process of this program, with
// `env` ("NAME=value" each) added, under `wrapper` when it names a program
// (the wrapper's arguments, then the child's command), and expects it to
// pass there. A child still running after `deadlineMs` is stopped and the
// test fails. The child sees VELMORA_TEST_CHILD set.
inline void runThisTestInChild(const QStringList& env, int deadlineMs,
                               const QStringList& wrapper = {}) {
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  QStringList args{QCoreApplication::applicationFilePath(),
                   QString("--gtest_filter=%1.%2").arg(t->test_suite_name(), t->name())};
  args = wrapper + args;
  const QString program = args.takeFirst();
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("VELMORA_TEST_CHILD", "1");
  for (const QString& kv : env) e.insert(kv.section('=', 0, 0), kv.section('=', 1));
  QProcess child;
  child.setProcessEnvironment(e);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(program, args);
  const bool ended = child.waitForFinished(deadlineMs);
  if (!ended) {
    child.kill();
    child.waitForFinished(5000);
  }
  const QString out = QString::fromUtf8(child.readAll());
  ASSERT_TRUE(ended) << "the child did not end within " << deadlineMs << " ms:\n"
                     << out.toStdString();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test.")) << out.toStdString();
}

#endif
