/*
 * Runs FlashSequence end to end against a simulated keypad loader driven by a manual clock: whole
 * flashes, package splits, each loader fault, replies in pieces, image-type checks, settings
 * refused before the port is used, a port that cannot open, and verify alone. The FlashRun fixture
 * starts the loader, points the settings at its device and records every signal the sequence
 * emits. Each test then checks the outcome, what the loader received and what a window would show.
 * Loops run several cases on one loader and one sequence.
 */
#include "flash_fixture.h"

using namespace torvel;
using namespace torvel::keypad;
using namespace torvel::keypad::test;
using Fault = torvel::sim::KeypadLoaderPeer::Fault;

namespace {

// The clock is declared first because loader and seq are built from it, and members are built in
// declaration order.
struct FlashRun : ::testing::Test {
    sim::ManualClock clock;
    sim::KeypadLoaderPeer loader{clock};
    FlashSequence seq{clock};
    QTemporaryDir dir;
    FlashSettings settings;
    QStringList log;
    // Read through operator[], so a lamp never reported reads as 0.
    std::map<int, int> lamps;
    // Only the last bytes given for each row are kept; the row label is dropped.
    std::map<int, QByteArray> rows;
    QString version;

    void SetUp() override
    {
        clock.attach(&loader);
        ASSERT_TRUE(loader.start());
        settings.device = loader.devicePath();
        QObject::connect(&seq, &FlashSequence::logLine, [this](const QString& t) { log << t; });
        QObject::connect(&seq, &FlashSequence::lampChanged, [this](int l, int c) { lamps[l] = c; });
        QObject::connect(&seq, &FlashSequence::gridRow,
                         [this](int row, const QString&, const QByteArray& b) { rows[row] = b; });
        QObject::connect(&seq, &FlashSequence::loaderVersion, [this](const QString& v) { version = v; });
    }

    // The name decides the image type, and the loader is told the expected bytes so that any
    // difference appears in problems().
    std::vector<std::uint8_t> useImage(const QString& name, std::size_t size)
    {
        auto bytes = patternImage(size);
        settings.fileName = writeImage(dir, name, bytes);
        loader.setExpectedImage(bytes);
        return bytes;
    }

    int lamp(Lamp l) { return lamps[int(l)]; }
};

TEST_F(FlashRun, TypeAImageEndToEnd)
{
    // 2500 bytes in 1024-byte type A packages make 2 full ones and a rest of 452, so 3 packages,
    // while the loader is announced only the 2 full ones.
    const auto image = useImage("Vorak01A_small.bin", 2500);
    loader.setLoaderVersion(3, 7);
    const FlashOutcome out = seq.runFlash(settings);
    ASSERT_TRUE(out.ok) << out.message.toStdString();
    EXPECT_TRUE(loader.problems().empty()) << loader.problems().front();
    EXPECT_EQ(loader.image(), image);
    EXPECT_EQ(loader.packages().size(), 3u);
    EXPECT_EQ(loader.announcedPackages(), 2);
    EXPECT_EQ(loader.verifyChecksum(), ImageChecksum(image.data(), image.size()));
    // Enable, erase, image info, one program command per package, then verify.
    EXPECT_EQ(loader.commands(), (std::vector<int>{1, 2, 3, 4, 4, 4, 5}));
    EXPECT_EQ(out.message, "Keypad Flash Completed!\nVerify Result=0x0000");
    // Loader version 3.7 is shown with the minor number in three digits.
    EXPECT_EQ(version, "V3.007");
    for (Lamp l : {Lamp::Com, Lamp::Erase, Lamp::Program, Lamp::Verify})
        EXPECT_EQ(lamp(l), int(LampColor::Green));
    EXPECT_EQ(lamp(Lamp::Fault), int(LampColor::White));
    EXPECT_FALSE(seq.comm().PortOpen());
    // The grid's rows: the frames as sent and received, packages at 7 + 2k, verify after them.
    EXPECT_EQ(rows[1], QByteArray("\xA3\x01\x00\x07\x00\x00\x94\x89", 8));
    // Row 11 = 7 + 2*2 is the last package sent: 5 header bytes, 452 data bytes and a 2-byte CRC;
    // row 12 is its 8-byte reply, and rows 14 and 15 are the 9-byte verify request and reply.
    EXPECT_EQ(rows[11].size(), 5 + 452 + 2);
    EXPECT_EQ(rows[12].size(), 8);
    EXPECT_EQ(rows[14].size(), 9);
    EXPECT_EQ(rows[15].size(), 9);
    EXPECT_TRUE(log.contains("--Step4. ApProgram()--> Over"));
    EXPECT_TRUE(log.contains("         Verify Result=0x0000"));
    EXPECT_TRUE(log.contains("         Total Package No.=3"));
}

TEST_F(FlashRun, TypeBImagesSplitByBufferSize)
{
    loader.setDeviceCode(1);
    const struct {
        std::size_t size;
        int bufferSize;
        std::size_t packages;
        std::size_t lastSize;
    } cases[] = {{600, 248, 3, 104}, {496, 248, 2, 248}, {249, 248, 2, 1}, {40, 1032, 1, 40}};
    for (const auto& c : cases) {
        const auto image = useImage(QStringLiteral("Vorak01B_%1.bin").arg(c.size), c.size);
        settings.bufferSize = c.bufferSize;
        const FlashOutcome out = seq.runFlash(settings);
        ASSERT_TRUE(out.ok) << out.message.toStdString();
        EXPECT_TRUE(loader.problems().empty()) << loader.problems().front();
        const auto packages = loader.packages();
        EXPECT_EQ(packages.size(), c.packages) << c.size;
        // The entry with the greatest key is the last package.
        EXPECT_EQ(packages.rbegin()->second.size(), c.lastSize) << c.size;
        EXPECT_EQ(loader.announcedPackages(), int(c.size) / c.bufferSize);
        EXPECT_EQ(loader.image(), image);
    }
}

TEST_F(FlashRun, EachLoaderFaultStopsItsStep)
{
    const struct {
        Fault fault;
        int command;
        int package;
        Lamp lamp;
        const char* message;
    } cases[] = {
        {Fault::NoReply, 1, -1, Lamp::Com,
         "Enable Com fail!\nComTest Step Failed!\nEnable Com Error! \nCom Port No Response!\n0"},
        {Fault::ShortReply, 1, -1, Lamp::Com, "Enable Com fail!\nComTest Step Failed!\nCRC check Error!"},
        {Fault::BadCrc, 2, -1, Lamp::Erase, "Erase fail!\nErase Step Failed!\nCRC check Error!"},
        {Fault::NoReply, 2, -1, Lamp::Erase, "Erase fail!\nErase Step Failed!\nComm Receive Time Out !"},
        {Fault::WrongMarker, 3, -1, Lamp::Program,
         "Image Info fail!\nImage Info Step Failed!\nResponse Addr Byte is not 0x53!"},
        {Fault::WrongPackageCount, 3, -1, Lamp::Program,
         "Image Info fail!\nImage Info Step Failed!\nResponse(1) and Send(2) PackageTotal are not the same!"},
        {Fault::NoReply, 4, 1, Lamp::Program, "AP Program fail!\nAP Program Step Failed!\nComm Receive Time Out !"},
        {Fault::WrongCommand, 4, 2, Lamp::Program,
         "AP Program fail!\nAP Program Step Failed!\nResponse Cmd Byte is not 0x04 !at package 2"},
        {Fault::BadCrc, 4, -1, Lamp::Program, "AP Program fail!\nAP Program Step Failed!\nCRC check Error!at package 0"},
        {Fault::WrongCommand, 5, -1, Lamp::Verify, "Verify fail!\nVerify Step Failed!\nResponse Cmd Byte is not 0x05 !"},
        {Fault::ShortReply, 5, -1, Lamp::Verify, "Verify fail!\nVerify Step Failed!\nCRC check Error!"},
    };
    // 2100 bytes make packages 0 to 2 (1024, 1024 and 52 bytes), so a fault on package 2 can
    // happen.
    useImage("Vorak01A.bin", 2100);
    for (const auto& c : cases) {
        loader.setFault(c.fault, c.command, c.package);
        const FlashOutcome out = seq.runFlash(settings);
        EXPECT_FALSE(out.ok);
        // Each message is the step's two failure lines followed by the reply check's text; program
        // faults add the package number.
        EXPECT_EQ(out.message.toStdString(), c.message);
        EXPECT_EQ(lamp(c.lamp), int(LampColor::Red)) << c.message;
        EXPECT_FALSE(seq.comm().PortOpen()) << c.message;
        // The log holds the step error from its second line onward, indented by eight spaces.
        EXPECT_TRUE(log.contains(QStringLiteral("        ") + out.stepError.section(u'\n', 1))) << c.message;
        // Waits for the loader to settle before the next case sets a new fault.
        ASSERT_TRUE(loader.waitIdle(2000));
    }
}

TEST_F(FlashRun, RepliesDeliveredInPiecesStillPass)
{
    const auto image = useImage("Vorak01A.bin", 1500);
    for (int command : {1, 4, 5}) {
        loader.setFault(Fault::SplitReply, command);
        // Each reply of the chosen command arrives in pieces with a gap of 30 between them and is
        // still read as one reply.
        loader.setSplitGap(30);
        const FlashOutcome out = seq.runFlash(settings);
        EXPECT_TRUE(out.ok) << command << ": " << out.message.toStdString();
    }
    // A piece that comes later than any adapter would deliver it is still a broken reply.
    loader.setFault(Fault::SplitReply, 1);
    // At a gap of 400 the run fails just as a short reply does.
    loader.setSplitGap(400);
    EXPECT_EQ(seq.runFlash(settings).message.toStdString(), "Enable Com fail!\nComTest Step Failed!\nCRC check Error!");
}

TEST_F(FlashRun, DeviceCodeMustMatchTheImageType)
{
    // A B file on a device of code 0 passes only with two index bytes and treatAsA set; an A file
    // on code 1 is refused, as are code 7, a run with step1 off, and a lowercase name.
    const struct {
        const char* name;
        int deviceCode;
        int indexBytes;
        bool step1;
        bool treatAsA;
        const char* message;  // empty: the run succeeds
    } cases[] = {
        {"Vorak01B_x.bin", 0, 1, true, false, "Binary File is NOT Vorak01A!\n"},
        {"Vorak01B_x.bin", 0, 2, true, true, ""},
        {"Vorak01A_x.bin", 1, 2, true, false, "Binary File is NOT Vorak01B!\n"},
        {"Vorak01A_x.bin", 0, 1, false, false, "Unknown Binary File!\n"},
        {"Vorak01A_x.bin", 7, 1, true, false, "Unknown Binary File!\n"},
        {"vorak01a_x.bin", 0, 1, true, false, "The File Name is not recongzied!\n"},
    };
    for (const auto& c : cases) {
        useImage(QString::fromLatin1(c.name), 700);
        loader.setDeviceCode(c.deviceCode);
        loader.setIndexBytes(c.indexBytes);
        settings.step1 = c.step1;
        settings.treatAsA = c.treatAsA;
        const FlashOutcome out = seq.runFlash(settings);
        // An empty message marks a case that must succeed.
        EXPECT_EQ(out.ok, *c.message == 0) << c.name;
        if (*c.message)
            EXPECT_EQ(out.message.toStdString(), c.message) << c.name;
        else
            EXPECT_TRUE(loader.problems().empty()) << loader.problems().front();
        EXPECT_FALSE(seq.comm().PortOpen());
    }
}

TEST_F(FlashRun, RefusedBeforeTheLineIsUsed)
{
    useImage("Vorak01B.bin", 300);
    // Zero, 1033 and a negative size all lie outside 1 to 1032.
    for (int size : {0, 1033, -5}) {
        settings.bufferSize = size;
        const FlashOutcome out = seq.runFlash(settings);
        EXPECT_EQ(out.message, "Buffer Size is out of range!\nBuffer Size must be 1 to 1032!");
    }
    settings.bufferSize = 248;
    settings.fileName = dir.filePath("Vorak01B_none.bin");
    // The missing file's message ends with the system's error text for it.
    EXPECT_EQ(seq.runFlash(settings).message, "Open Bin File Failed!\nCan't Open BIN File!\n" + settings.fileName +
                                                  ": No such file or directory");
    EXPECT_TRUE(log.contains("--Step0. OpenBinFile()--> Error"));
    // No command reached the loader: both refusals come before the port is used.
    EXPECT_TRUE(loader.commands().empty());
}

TEST_F(FlashRun, PortThatCannotOpenIsOneFailureWithTheSystemText)
{
    useImage("Vorak01A.bin", 100);
    settings.device = "/dev/torvel-no-such-port";
    const FlashOutcome out = seq.runFlash(settings);
    EXPECT_EQ(out.message, "Enable Com fail!\nComTest Step Failed!\nCom Port Send Error!\nEnable Com Port Error!\n"
                           "Error opening serial port\nNo such file or directory");
    // The open failure is shown on the Com lamp.
    EXPECT_EQ(lamp(Lamp::Com), int(LampColor::Red));
}

TEST_F(FlashRun, VerifyAloneOpensThePortAndClosesIt)
{
    const auto image = useImage("Vorak01A.bin", 1100);
    ASSERT_TRUE(seq.runFlash(settings).ok);
    // After the full flash, verify alone checks the same image again and reports a zero result.
    const FlashOutcome out = seq.runVerifyAlone(settings);
    EXPECT_TRUE(out.ok) << out.message.toStdString();
    EXPECT_EQ(out.message, "Verify Result=0x0000");
    EXPECT_EQ(loader.commands().back(), 5);
    EXPECT_FALSE(seq.comm().PortOpen());
}

} // namespace
