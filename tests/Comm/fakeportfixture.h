// The transfer tests over the serial library's test variant: the channel's port is a port in
// memory ("FAKE1", tests/support/fakeserialport.*) on which the test plays the telephone.
#pragma once

#include "qelsrcom/qelsrcom_testhook.h"

#include "tests/Comm/commfixture.h"
#include "tests/support/fakeserialport.h"

namespace zorvik::test {

class FakePortTest : public CommTest {
protected:
    void SetUp() override {
        CommTest::SetUp();
        QelSerialCommHookSetPortOpener(OpenFakePort);
        RegisterFakePort("\\\\.\\FAKE1", port);
    }
    void TearDown() override {
        QelSerialCommHookSetPortOpener(nullptr);
        ClearFakePorts();
        CommTest::TearDown();
    }
    // Waits until the program has written BYTES after what it wrote before (at most MS).
    bool Wrote(const Bytes& bytes, uint32_t ms = 5000) {
        written_ += bytes.size();
        if (!port->WaitForWritten(written_, ms))
            return false;
        const Bytes all = port->Written();
        return all.size() == written_ && Bytes(all.end() - long(bytes.size()), all.end()) == bytes;
    }

    std::shared_ptr<FakePortState> port = std::make_shared<FakePortState>();

private:
    size_t written_ = 0;
};

} // namespace zorvik::test
