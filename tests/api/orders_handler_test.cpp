#include "api/api_server_fixture.h"

#include "workflow/temp_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using api_testing::ApiServerTest;
using api_testing::HttpAnswer;
using api_testing::HttpTestClient;

namespace {

// Adds to the base fixture one VDDS system with the key VD, a ready temp service and helpers for
// requests and test orders. A test that needs another kind of system inserts it itself.
class OrdersApiTest : public ApiServerTest
{
protected:
    void SetUp() override
    {
        // The temp service is static state shared by all tests in the process, so whatever an
        // earlier test left is dropped before it is pointed at this test's own directory.
        TempService::resetForTesting();
        ASSERT_TRUE(run(TempService::initialize(m_dir.path())).isOk());
        PartialSystem system;
        system.pkUuid = QStringLiteral("sys-VD");
        system.bvs = QStringLiteral("VD");
        system.name = QStringLiteral("Vdds System");
        system.patdatimport = QStringLiteral(FAKE_BVS_PATH);
        system.hidden = true; // hidden systems still take orders
        run(db().systemDao().upsert(system));
        // The server starts last, when the temp service and the system row are already there for
        // its first request. The key must match the one that call() sends.
        startServer(QStringLiteral("key"));
    }

    void TearDown() override
    {
        // The base fixture is torn down while the temp service is still initialized; the static
        // state is reset after that.
        ApiServerTest::TearDown();
        TempService::resetForTesting();
    }

    // Sends one request with the valid key and waits for its answer. An empty optional means no
    // answer came, so callers assert has_value() before they look at the status.
    std::optional<HttpAnswer> call(const QByteArray &method, const QByteArray &path, const QByteArray &body = {})
    {
        return api_testing::fetch(m_server->port(), method, path, {{"x-api-key", "key"}}, body);
    }

    // A body that isn't a JSON object gives an empty object here, not a failure. Looking up uuid
    // in it yields an empty string, and the check on the stored order then fails.
    static QJsonObject json(const HttpAnswer &answer) { return QJsonDocument::fromJson(answer.body).object(); }

    void writeScenario(const QJsonObject &scenario)
    {
        QFile file(QDir(TempService::tempDir()).filePath(QStringLiteral("fake-bvs.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(scenario).toJson());
    }

    /// Stores an order in the given state with two image rows: one exported to a file
    /// holding `bytes`, one without file path. Returns the image keys.
    QStringList addOrderWithImages(const QString &uuid, const QString &state, const QByteArray &bytes)
    {
        PartialPatient patient = order(uuid, QStringLiteral("VD"));
        patient.state = state;
        run(db().patientDao().insertPatient(patient));
        // The file is named after the order, so two orders in one test don't overwrite each
        // other's image, and a test can work out the path from the uuid alone.
        const QString path = m_dir.filePath(uuid + QStringLiteral(".png"));
        QFile file(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so can't be used in a
        // function that returns a list.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closed explicitly so that the bytes are on disk before the row that points to them
        // exists.
        file.close();
        PartialMmo exported;
        exported.patientUuid = uuid;
        exported.mmoid = QStringLiteral("IMG1");
        exported.ext = QStringLiteral("png");
        exported.filePath = path;
        exported.typenr = 7;
        exported.xrayms = 12.5;
        PartialMmo pending;
        pending.patientUuid = uuid;
        pending.mmoid = QStringLiteral("IMG2");
        pending.ext = QStringLiteral("png");
        // Braced lists are evaluated from left to right, so index 0 is the key of IMG1, which has
        // a file, and index 1 that of IMG2, which has none. Many tests rely on this order.
        return {run(m_mmoRepository.create(exported)), run(m_mmoRepository.create(pending))};
    }
};

} // namespace

// Posts one bad body after another and compares status and text exactly. The answers fall into
// groups: unparsable or incomplete input and forbidden values give 400 with a JSON error, an
// unknown system gives 404, and a value of the wrong type gives 500 with plain text.
TEST_F(OrdersApiTest, SubmissionValidation)
{
    struct Case
    {
        const char *description;
        QByteArray body;
        int status;
        QByteArray answer;
    };
    const QList<Case> cases = {
        {"empty body", "", 400, R"({"error":"Invalid JSON body"})"},
        {"array body", "[]", 400, R"({"error":"Invalid JSON body"})"},
        {"broken JSON", "{\"bvs\":", 400, R"({"error":"Invalid JSON body"})"},
        {"firstname missing", R"({"bvs":"VD","patid":"1","lastname":"A"})", 400,
         R"({"error":"Missing required fields: bvs, patid, lastname, firstname"})"},
        {"firstname null", R"({"bvs":"VD","patid":"1","lastname":"A","firstname":null})", 400,
         R"({"error":"Missing required fields: bvs, patid, lastname, firstname"})"},
        {"unknown system", R"({"bvs":"NOPE","patid":"1","lastname":"A","firstname":"B"})", 404,
         R"({"error":"BVS not configured: NOPE"})"},
        {"patid as number", R"({"bvs":"VD","patid":1,"lastname":"A","firstname":"B"})", 500, "Internal Server Error"},
        {"pregnancy as text", R"({"bvs":"VD","patid":"1","lastname":"A","firstname":"B","pregnancy":"yes"})", 500,
         "Internal Server Error"},
        {"makemmos fraction", R"({"bvs":"VD","patid":"1","lastname":"A","firstname":"B","makemmos":1.5})", 500,
         "Internal Server Error"},
        {"doctor with CR LF", R"({"bvs":"VD","patid":"1","lastname":"A","firstname":"B","doctor":"x\r\nPATID=999"})",
         400, R"({"error":"Invalid characters in field: doctor"})"},
        {"patid with NUL", R"({"bvs":"VD","patid":"1\u0000","lastname":"A","firstname":"B"})", 400,
         R"({"error":"Invalid characters in field: patid"})"},
        {"lastname with DEL", R"({"bvs":"VD","patid":"1","lastname":"A\u007f","firstname":"B"})", 400,
         R"({"error":"Invalid characters in field: lastname"})"},
        {"hinweis with tab", R"({"bvs":"VD","patid":"1","lastname":"A","firstname":"B","hinweis":"a\tb"})", 400,
         R"({"error":"Invalid characters in field: hinweis"})"},
        {"unknown system with LF", R"({"bvs":"NO\nPE","patid":"1","lastname":"A","firstname":"B"})", 400,
         R"({"error":"Invalid characters in field: bvs"})"},
        {"portrait not Base64", R"({"bvs":"VD","patid":"1","lastname":"A","firstname":"B","portrait":"%%%"})", 500,
         "Internal Server Error"},
        {"makemmos lowest integer", R"({"bvs":"VD","patid":"1","lastname":"A","firstname":"B","makemmos":-2147483648})",
         400, R"({"error":"Ungültiger Wert: makemmos"})"},
        {"makemmos negative", R"({"bvs":"VD","patid":"1","lastname":"A","firstname":"B","makemmos":-1})", 400,
         R"({"error":"Ungültiger Wert: makemmos"})"},
        {"birthday of zeros", R"({"bvs":"VD","patid":"1","lastname":"A","firstname":"B","birthday":"00000000"})", 400,
         R"({"error":"Ungültiges Datum: birthday"})"},
        {"birthday of nines", R"({"bvs":"VD","patid":"1","lastname":"A","firstname":"B","birthday":"99999999"})", 400,
         R"({"error":"Ungültiges Datum: birthday"})"},
        {"30 February", R"({"bvs":"VD","patid":"1","lastname":"A","firstname":"B","date":"19700230"})", 400,
         R"({"error":"Ungültiges Datum: date"})"},
        {"lastname with right-to-left override",
         R"({"bvs":"VD","patid":"1","lastname":"A\u202egpj.exe","firstname":"B"})", 400,
         R"({"error":"Invalid characters in field: lastname"})"},
        {"firstname with line separator", R"({"bvs":"VD","patid":"1","lastname":"A","firstname":"B\u2028C"})", 400,
         R"({"error":"Invalid characters in field: firstname"})"},
        {"lastname too long",
         R"({"bvs":"VD","patid":"1","lastname":")" + QByteArray(100'000, 'M') + R"(","firstname":"B"})", 400,
         R"({"error":"Feld zu lang: lastname"})"},
        {"hinweis too long",
         R"({"bvs":"VD","patid":"1","lastname":"A","firstname":"B","hinweis":")" + QByteArray(2001, 'x') + R"("})",
         400, R"({"error":"Feld zu lang: hinweis"})"},
    };
    for (const Case &testCase : cases) {
        // Names the case in a failure message, since all cases share the same check lines.
        SCOPED_TRACE(testCase.description);
        const std::optional<HttpAnswer> answer = call("POST", "/api/v1/orders", testCase.body);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->status, testCase.status);
        EXPECT_EQ(answer->body, testCase.answer);
    }
    // An accepted order without an image request is stored in this state, so an empty list shows
    // that none of the rejected bodies left such a row behind.
    EXPECT_TRUE(run(m_patientRepository.getByState(PatientState::patdatimport)).isEmpty());
}

// Submits without makemmos, so the order is stored and the exchange is left out. The body also
// pins some lenient rules: an empty lastname counts as present, unlike a missing or null one, and
// the unknown field extra is ignored.
TEST_F(OrdersApiTest, VddsSubmissionWithoutImageListStoresTheOrder)
{
    const std::optional<HttpAnswer> answer =
        call("POST", "/api/v1/orders",
             R"({"bvs":"VD","patid":"P1","lastname":"","firstname":"Erika","birthday":"19700302",)"
             R"("sex":"W","pregnancy":true,"portrait":"AAEC","extra":1})");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 201);
    const QString uuid = json(*answer).value(QStringLiteral("uuid")).toString();
    // The expected text is built from the returned uuid, which checks the whole body, including
    // key order and the absence of further fields.
    EXPECT_EQ(answer->body, R"({"uuid":")" + uuid.toUtf8() + R"(","state":"patdatimport"})");
    const std::optional<Patient> stored = run(m_patientRepository.getByUuid(uuid));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->state, QStringLiteral("PATDATIMPORT"));
    EXPECT_EQ(stored->lastname, QString());
    // The field was not sent and must stay unset, so that it can be told apart from a submitted 0.
    EXPECT_FALSE(stored->makemmos.has_value());
    EXPECT_TRUE(stored->pregnancy);
    // The portrait is stored decoded: AAEC is Base64 for the bytes 0, 1 and 2. The length 3 has to
    // be given because the first byte is NUL and would end a plain C string.
    EXPECT_EQ(stored->portrait, QByteArray("\x00\x01\x02", 3));
    ASSERT_TRUE(stored->birthday.has_value());
    EXPECT_EQ(stored->birthday->date(), QDate(1970, 3, 2));
    // No program ran: no exchange trace in the temp directory.
    EXPECT_TRUE(QDir(TempService::tempDir()).entryList(QDir::Files).isEmpty());
}

// Runs the same submission against a SLIDA system with and without an inbox path. With a path the
// messages are written and the order moves on; without one the answer is 422, yet the order stays
// stored with the error text.
TEST_F(OrdersApiTest, SidexisSubmissionAppendsToTheInboxOrKeepsTheError)
{
    struct Case
    {
        const char *description;
        std::optional<QString> inbox;
        int status;
        QString state;
        QString error;
    };
    const QString inbox = m_dir.filePath(QStringLiteral("sidexis/inbox.dat"));
    // Only the directory is created. The inbox file itself must come from the submission.
    QDir().mkpath(QFileInfo(inbox).absolutePath());
    const QList<Case> cases = {
        {"inbox configured", inbox, 201, QStringLiteral("MMOINFEXPORT"), QString()},
        {"no inbox path", std::nullopt, 422, QStringLiteral("PATDATIMPORT"),
         QStringLiteral("[SIDEXIS_NOT_CONFIGURED] SIDEXIS Eingang-Pfad nicht konfiguriert für System SIDEXIS")},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.description);
        // Removes the file written by the first case; otherwise the check in the second case that
        // no inbox exists would fail.
        QFile::remove(inbox);
        PartialSystem system;
        system.pkUuid = QStringLiteral("sys-SIDEXIS");
        system.bvs = QStringLiteral("SIDEXIS");
        system.name = QStringLiteral("Sidexis");
        system.bvsInterface = QStringLiteral("SLIDA");
        system.patdatimport = testCase.inbox;
        // Both passes use the same key, so the second one updates the row of the first, and the
        // inbox path is gone from it.
        run(db().systemDao().upsert(system));

        const std::optional<HttpAnswer> answer =
            call("POST", "/api/v1/orders", R"({"bvs":"SIDEXIS","patid":"4711","lastname":"Muller","firstname":"Jo"})");
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->status, testCase.status);
        // The error answer carries a uuid as well, so the stored order can be looked up in both
        // cases.
        const QString uuid = json(*answer).value(QStringLiteral("uuid")).toString();
        const std::optional<Patient> stored = run(m_patientRepository.getByUuid(uuid));
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->state, testCase.state);
        if (testCase.error.isEmpty()) {
            EXPECT_EQ(answer->body, R"({"uuid":")" + uuid.toUtf8() + R"(","state":"mmoinfexport"})");
            EXPECT_EQ(stored->errortext.value_or(QString()), QString());
            QFile file(inbox);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // An N message with the patient, then an X message.
            ASSERT_GT(bytes.size(), 4);
            // A message begins with a two-byte length, followed by its NUL-terminated type at
            // offset 2.
            EXPECT_EQ(bytes.mid(2, 2), QByteArray("N\0", 2));
            // The fields are NUL-terminated, with an empty one between Jo and 4711. That NUL is
            // written \000 because an octal escape takes up to three digits: \04711 would be read
            // as \047 followed by 11. The bytes add up to 7 + 3 + 1 + 5 = 16.
            EXPECT_TRUE(bytes.contains(QByteArray("Muller\0Jo\0\0004711\0", 16)));
            // The length is stored low byte first and counts the whole message, so it is also the
            // offset of the next one: the bytes 2C 01 would give 0x2C + 0x100 = 300. The casts to
            // uchar keep bytes from 0x80 upwards from turning negative.
            const int second = static_cast<uchar>(bytes[0]) | (static_cast<uchar>(bytes[1]) << 8);
            // Makes sure that the length and type of the second message lie within the file before
            // they are read.
            ASSERT_GT(bytes.size(), second + 4);
            EXPECT_EQ(bytes.mid(second + 2, 2), QByteArray("X\0", 2));
        } else {
            EXPECT_EQ(answer->body, R"({"uuid":")" + uuid.toUtf8() + R"(","error":")" + testCase.error.toUtf8() + R"("})");
            // The client and the stored order must show the same text.
            EXPECT_EQ(stored->errortext, testCase.error);
            EXPECT_FALSE(QFile::exists(inbox));
        }
    }
}

TEST_F(OrdersApiTest, ImmediateImageListOutcomes)
{
    struct Case
    {
        const char *description;
        QJsonObject scenario;
        int status;
        QString state;
        // The answer spells states in camel case and the database in capitals, so both forms are
        // listed. For the error case the answer has no state, only the error text.
        QString storedState;
        int imageRows;
    };
    const QList<Case> cases = {
        {"three images", {{"images", 3}}, 201, QStringLiteral("mmoinfexportReady"),
         QStringLiteral("MMOINFEXPORT_READY"), 3},
        {"no image count", {{"set", QJsonObject{{"MMOS", QJsonValue::Null}}}}, 201, QStringLiteral("done"),
         QStringLiteral("DONE"), 0},
        {"imaging system error", {{"reply", "error"}, {"errorText", "Gerät belegt"}}, 422, QString(),
         QStringLiteral("PATDATIMPORT"), 0},
    };
    int patid = 0;
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.description);
        // Must be written before the request, because the program runs while the request is being
        // handled.
        writeScenario(testCase.scenario);
        // The counter gives each case its own patient, M1 to M3.
        const QByteArray body = R"({"bvs":"VD","patid":"M)" + QByteArray::number(++patid) +
                                R"(","lastname":"Muster","firstname":"Max","makemmos":1})";
        const std::optional<HttpAnswer> answer = call("POST", "/api/v1/orders", body);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->status, testCase.status) << answer->body.toStdString();
        const QJsonObject reply = json(*answer);
        const QString uuid = reply.value(QStringLiteral("uuid")).toString();
        const std::optional<Patient> stored = run(m_patientRepository.getByUuid(uuid));
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->state, testCase.storedState);
        const QList<Mmo> rows = run(m_mmoRepository.getByPatient(uuid));
        EXPECT_EQ(rows.size(), testCase.imageRows);
        // The exchange delivers only the list of images. The rows exist without a file path until
        // the image files arrive.
        for (const Mmo &row : rows)
            EXPECT_FALSE(row.filePath.has_value());
        if (testCase.status == 201) {
            EXPECT_EQ(reply.value(QStringLiteral("state")).toString(), testCase.state);
            if (testCase.imageRows > 0) {
                EXPECT_EQ(answer->body, R"({"uuid":")" + uuid.toUtf8() + R"(","state":"mmoinfexportReady","mmoCount":)" +
                                            QByteArray::number(testCase.imageRows) + "}");
            }
        } else {
            EXPECT_FALSE(reply.value(QStringLiteral("error")).toString().isEmpty());
            EXPECT_EQ(stored->errortext, reply.value(QStringLiteral("error")).toString());
            // Two keys means uuid and error and nothing else, so no state slips into an error
            // answer.
            EXPECT_EQ(QJsonDocument::fromJson(answer->body).object().keys().size(), 2);
        }
    }
}

TEST_F(OrdersApiTest, ANameOutsideLatin1ReachesTheImagingSystemInLatin1AndIsStoredAsSubmitted)
{
    const QByteArray body = QStringLiteral(R"({"bvs":"VD","patid":"T1","lastname":"Öztürk","firstname":"Ayşe","makemmos":1})")
                                .toUtf8();
    const std::optional<HttpAnswer> answer = call("POST", "/api/v1/orders", body);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 201) << answer->body.toStdString();
    const QString uuid = json(*answer).value(QStringLiteral("uuid")).toString();
    const std::optional<Patient> stored = run(m_patientRepository.getByUuid(uuid));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->lastname, QStringLiteral("\u00d6zt\u00fcrk"));
    EXPECT_EQ(stored->firstname, QStringLiteral("Ay\u015fe"));
    EXPECT_EQ(stored->state, QStringLiteral("MMOINFEXPORT_READY"));
    EXPECT_EQ(stored->errortext.value_or(QString()), QString());

    // The exchange file as the stand-in found it: one byte per character.
    QFile received(QDir(TempService::tempDir()).filePath(QStringLiteral("fake-bvs-received-1.ini")));
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    const QByteArray bytes = received.readAll();
    // Ö and ü exist in Latin-1 and become the single bytes D6 and FC. In UTF-8 they would take two
    // bytes each and this search would fail.
    EXPECT_TRUE(bytes.contains("LASTNAME=\xd6zt\xfcrk\n")) << bytes.toStdString();
    // ş has no Latin-1 code and arrives as a plain s, not as a question mark or a gap.
    EXPECT_TRUE(bytes.contains("FIRSTNAME=Ayse\n")) << bytes.toStdString();
}

// Checks that a running exchange doesn't block the server. Sending and receiving are split on the
// submitting client, so that a second request can be made while the first is still unanswered.
TEST_F(OrdersApiTest, SlowImagingSystemDoesNotHoldUpOtherRequests)
{
    writeScenario({{"runMs", 3000}});
    HttpTestClient submitter(m_server->port());
    submitter.send("POST", "/api/v1/orders", {{"x-api-key", "key"}},
                   R"({"bvs":"VD","patid":"S1","lastname":"Muster","firstname":"Max","makemmos":1})");
    // The exchange file appears once the handler is inside the exchange.
    ASSERT_TRUE(waitUntil([] {
        return QDir(TempService::tempDir()).entryList({QStringLiteral("PATIENT*.INI")}, QDir::Files).size() == 1;
    }));
    const std::optional<HttpAnswer> ready = call("GET", "/api/v1/orders/ready");
    ASSERT_TRUE(ready.has_value());
    EXPECT_EQ(ready->status, 200);
    // The submitted order is still in its first state, which shows that the ready list was
    // answered before the exchange had ended.
    EXPECT_EQ(run(m_patientRepository.getByState(PatientState::patdatimport)).size(), 1);

    // The limit is ten times the run time set in the scenario, which leaves room for a slow
    // machine.
    const std::optional<HttpAnswer> submitted = submitter.receive(30000);
    ASSERT_TRUE(submitted.has_value());
    EXPECT_EQ(submitted->status, 201);
}

// Walks an order through its life after export: listed as ready, read, downloaded, acknowledged.
// The table is a sequence, because the entries behind the first acknowledgement expect its
// effects.
TEST_F(OrdersApiTest, ReadInfoMmosImagesAndAcknowledge)
{
    // The length is 8 signature bytes plus 12 for the text. The bytes include values outside ASCII
    // and line ends, which a text conversion on the way would change.
    const QByteArray bytes("\x89PNG\r\n\x1a\n-image-bytes", 20);
    const QStringList images = addOrderWithImages(QStringLiteral("o1"), QStringLiteral("MMOEXPORT_READY"), bytes);
    // The second order is a control: it isn't ready and so must not be listed, an image of o1 must
    // not be reachable through it, and its file must survive the acknowledgement of o1.
    addOrderWithImages(QStringLiteral("o2"), QStringLiteral("PATDATIMPORT"), "x");
    const QByteArray base64 = bytes.toBase64();

    struct Case
    {
        QByteArray method;
        QByteArray path;
        int status;
        QByteArray body;
    };
    // IMG2 has no file yet: the info list shows it, the image list leaves it out, and a direct
    // request gets 202 and not an error. The second acknowledgement gets the same answer as the
    // first, so a client may repeat it. Afterwards the file is gone but the row remains, hence the
    // text about a missing file and not about an unknown image.
    const QList<Case> before = {
        {"GET", "/api/v1/orders/ready", 200, R"({"uuids":["o1"]})"},
        {"GET", "/api/v1/orders/o1/info", 200,
         R"({"uuid":"o1","state":"MMOEXPORT_READY","errortext":null,"bvs":"VD","patid":"P-o1","lastname":"Muster",)"
         R"("firstname":"Erika","birthday":null,"client":null,"bvsname":"Vdds System"})"},
        {"GET", "/api/v1/orders/nope/info", 404, R"({"error":"Order not found"})"},
        {"GET", "/api/v1/orders/o1/mmos", 200,
         R"({"mmos":[{"uuid":")" + images[0].toUtf8() +
             R"(","mmoid":"IMG1","datum":null,"zeit":null,"ext":"png","type":null,"typenr":7,"comment":null,)"
             R"("teeth":null,"xraycomment":null,"xrayms":12.5,"xraycurrent":null,"xrayvoltage":null},{"uuid":")" +
             images[1].toUtf8() +
             R"(","mmoid":"IMG2","datum":null,"zeit":null,"ext":"png","type":null,"typenr":null,"comment":null,)"
             R"("teeth":null,"xraycomment":null,"xrayms":null,"xraycurrent":null,"xrayvoltage":null}]})"},
        {"GET", "/api/v1/orders/nope/mmos", 404, R"({"error":"Order not found"})"},
        {"GET", "/api/v1/orders/o1/images", 200,
         R"({"images":[{"uuid":")" + images[0].toUtf8() + R"(","mmoid":"IMG1","ext":"png","data":")" + base64 +
             R"("}]})"},
        {"GET", "/api/v1/orders/o1/images/" + images[0].toUtf8(), 200,
         R"({"uuid":")" + images[0].toUtf8() + R"(","mmoid":"IMG1","ext":"png","data":")" + base64 + R"("})"},
        {"GET", "/api/v1/orders/o1/images/" + images[1].toUtf8(), 202, R"({"status":"pending"})"},
        {"GET", "/api/v1/orders/o2/images/" + images[0].toUtf8(), 404,
         R"({"error":"MMO not found: )" + images[0].toUtf8() + R"("})"},
        {"POST", "/api/v1/orders/nope/ack", 404, R"({"error":"Order not found"})"},
        {"POST", "/api/v1/orders/o1/ack", 200, R"({"ok":true})"},
        {"POST", "/api/v1/orders/o1/ack", 200, R"({"ok":true})"},
        {"GET", "/api/v1/orders/ready", 200, R"({"uuids":[]})"},
        {"GET", "/api/v1/orders/o1/images", 200, R"({"images":[]})"},
        {"GET", "/api/v1/orders/o1/images/" + images[0].toUtf8(), 404,
         R"({"error":"Image file missing: )" + images[0].toUtf8() + R"("})"},
    };
    for (const Case &testCase : before) {
        SCOPED_TRACE(testCase.method.toStdString() + " " + testCase.path.toStdString());
        const std::optional<HttpAnswer> answer = call(testCase.method, testCase.path);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->status, testCase.status);
        EXPECT_EQ(answer->body, testCase.body);
        EXPECT_EQ(answer->header("content-type"), "application/json");
    }
    const std::optional<Patient> acknowledged = run(m_patientRepository.getByUuid(QStringLiteral("o1")));
    ASSERT_TRUE(acknowledged.has_value());
    EXPECT_EQ(acknowledged->state, QStringLiteral("MMOEXPORT_DELETE"));
    EXPECT_TRUE(acknowledged->hidden);
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("o1.png"))));
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("o2.png"))));
    // The acknowledgement removes the file, not the rows. IMG2 had no file that could be lost, so
    // it stays with this order and no new one appears in the ready list.
    EXPECT_EQ(run(m_mmoRepository.getByPatient(QStringLiteral("o1"))).size(), 2);
}

// Takes the read rights from an existing file and asks for it through both download routes. The
// file has to be opened before the status line goes out, otherwise the answer could no longer
// become a 500.
TEST_F(OrdersApiTest, AnImageFileThatCannotBeOpenedAnswers500AndIsNotCountedAsServed)
{
    const QStringList images = addOrderWithImages(QStringLiteral("o1"), QStringLiteral("MMOEXPORT_READY"), "bytes");
    const QString path = m_dir.filePath(QStringLiteral("o1.png"));
    QFile probe(path);
    // Tries the read itself after removing the rights, since some users can open the file all the
    // same; the failure under test can't be produced for them.
    if (!QFile::setPermissions(path, QFileDevice::Permissions()) || probe.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "this user may read files without read rights (root, or Windows)";

    for (const QByteArray &route : {QByteArray("/api/v1/orders/o1/images"),
                                    "/api/v1/orders/o1/images/" + images[0].toUtf8()}) {
        SCOPED_TRACE(route.toStdString());
        const std::optional<HttpAnswer> answer = call("GET", route);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->status, 500);
        EXPECT_EQ(answer->body, "Internal Server Error");
    }
    // Nothing was given to the PVS, so the acknowledgement keeps the image in a new order.
    const QList<Mmo> rows = run(m_mmoRepository.getByPatient(QStringLiteral("o1")));
    // Neither row may carry a served time: the download of IMG1 failed, and IMG2 has no file.
    for (const Mmo &row : rows)
        EXPECT_FALSE(row.servedAt.has_value()) << row.pkUuid.toStdString();
}

// Plays a race between download and acknowledgement. What counts is whether an image was served,
// not whether it has a file at that moment, and both ways of downloading must record this.
TEST_F(OrdersApiTest, TheAcknowledgementDeletesOnlyWhatThePvsWasGivenAndKeepsALaterImageInANewOrder)
{
    struct Case
    {
        const char *name;
        QByteArray download; // how the PVS fetched the first image
    };
    const std::vector<Case> cases = {
        {"all images", "/images"},
        {"the image by its key", "/images/"},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString uuid = QStringLiteral("race%1").arg(++number);
        const QStringList images = addOrderWithImages(uuid, QStringLiteral("MMOEXPORT_READY"), "first");
        QByteArray download = "/api/v1/orders/" + uuid.toUtf8() + c.download;
        // A trailing slash marks the route for a single image, which needs the key: the second
        // case becomes /api/v1/orders/race2/images/ plus the key of IMG1.
        if (c.download.endsWith('/'))
            download += images[0].toUtf8();
        const std::optional<HttpAnswer> fetched = call("GET", download);
        ASSERT_TRUE(fetched.has_value());
        ASSERT_EQ(fetched->status, 200);

        // The inbox poller stores a second image of the same batch between the download and
        // the acknowledgement.
        const QString later = m_dir.filePath(uuid + QStringLiteral("-later.png"));
        {
            QFile file(later);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("second");
        }
        run(m_mmoRepository.updateImagePath(images[1], later));

        const std::optional<HttpAnswer> acknowledged = call("POST", "/api/v1/orders/" + uuid.toUtf8() + "/ack");
        ASSERT_TRUE(acknowledged.has_value());
        EXPECT_EQ(acknowledged->status, 200);

        EXPECT_FALSE(QFile::exists(m_dir.filePath(uuid + QStringLiteral(".png")))) << "the downloaded file goes";
        EXPECT_TRUE(QFile::exists(later)) << "the image the PVS never got stays";
        const QList<Mmo> kept = run(m_mmoRepository.getByPatient(uuid));
        ASSERT_EQ(kept.size(), 1);
        // The served image stays with the old order, and the row of the other one has moved away.
        EXPECT_EQ(kept.first().pkUuid, images[0]);
        const QList<Patient> ready = run(m_patientRepository.getByState(PatientState::mmoexportReady));
        // Exactly one order is ready. The old one has left that state, and the new one takes its
        // place with the same patid.
        ASSERT_EQ(ready.size(), 1);
        EXPECT_EQ(ready.first().patid, QStringLiteral("P-") + uuid);
        EXPECT_FALSE(ready.first().hidden);
        const QList<Mmo> moved = run(m_mmoRepository.getByPatient(ready.first().pkUuid));
        ASSERT_EQ(moved.size(), 1);
        // The row is moved, not copied: it keeps its key and its file path.
        EXPECT_EQ(moved.first().pkUuid, images[1]);
        EXPECT_EQ(moved.first().filePath, later);

        // The new order is served and acknowledged like any other.
        const std::optional<HttpAnswer> second = call("GET", "/api/v1/orders/" + ready.first().pkUuid.toUtf8() + "/images");
        ASSERT_TRUE(second.has_value());
        EXPECT_TRUE(second->body.contains(QByteArray("second").toBase64()));
        call("POST", "/api/v1/orders/" + ready.first().pkUuid.toUtf8() + "/ack");
        EXPECT_FALSE(QFile::exists(later));
        // Also needed by the next case, which again expects exactly one ready order.
        EXPECT_TRUE(run(m_patientRepository.getByState(PatientState::mmoexportReady)).isEmpty());
    }
}

// Compares a large image byte for byte on both routes, so that a chunk that is lost, doubled or
// padded in the wrong place shows up.
TEST_F(OrdersApiTest, LargeImagesAreStreamedWhole)
{
    // 3 MiB + 1 byte: the last Base64 group is padded, the chunks before it are not.
    QByteArray bytes(3 * 1024 * 1024 + 1, Qt::Uninitialized);
    // The second term shifts the pattern every seven bytes, so that swapped or repeated chunks
    // don't look alike. For i = 7 the value is 917 + 1 = 918, and its low byte is 0x96.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    const QStringList images = addOrderWithImages(QStringLiteral("big"), QStringLiteral("MMOEXPORT_READY"), bytes);
    const QByteArray image =
        R"({"uuid":")" + images[0].toUtf8() + R"(","mmoid":"IMG1","ext":"png","data":")" + bytes.toBase64() + R"("})";

    const std::optional<HttpAnswer> single = call("GET", "/api/v1/orders/big/images/" + images[0].toUtf8());
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(single->status, 200);
    // The announced length covers the whole JSON text with the Base64 data: 3145729 bytes make
    // 1048577 groups of four characters, 4194308 in all, plus the text around them.
    EXPECT_EQ(single->header("content-length").toLongLong(), image.size());
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print megabytes on a failure.
    EXPECT_TRUE(single->body == image);

    const std::optional<HttpAnswer> all = call("GET", "/api/v1/orders/big/images");
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->status, 200);
    EXPECT_TRUE(all->body == R"({"images":[)" + image + "]}");
}

// Sends three requests ahead on one connection and identifies each answer by its content, as
// nothing in HTTP/1.1 names the request an answer belongs to.
TEST_F(OrdersApiTest, PipelinedRequestsAreAnsweredInOrderBehindAStreamedImage)
{
    QByteArray bytes(2 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 37 + i / 5) & 0xff);
    const QStringList images = addOrderWithImages(QStringLiteral("big"), QStringLiteral("MMOEXPORT_READY"), bytes);

    // Three requests on one connection before any answer is read: a long stream, a quick
    // one and a slow one; the answers must come back whole and in request order.
    HttpTestClient client(m_server->port());
    ASSERT_TRUE(client.isConnected());
    const QList<QPair<QByteArray, QByteArray>> key = {{"x-api-key", "key"}};
    client.send("GET", "/api/v1/orders/big/images", key);
    client.send("GET", "/api/v1/health", key);
    client.send("GET", "/api/v1/orders/big/info", key);

    const std::optional<HttpAnswer> first = client.receive();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->status, 200);
    EXPECT_TRUE(first->body.startsWith(R"({"images":[{"uuid":")"));
    // The complete Base64 text must be there in one piece, so no part of a later answer may be
    // mixed into the stream.
    EXPECT_TRUE(first->body.contains(bytes.toBase64()));
    const std::optional<HttpAnswer> second = client.receive();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->status, 200);
    EXPECT_TRUE(second->body.contains(R"("status":"ok")")) << second->body.toStdString();
    const std::optional<HttpAnswer> third = client.receive();
    ASSERT_TRUE(third.has_value());
    EXPECT_EQ(third->status, 200);
    EXPECT_TRUE(third->body.startsWith(R"({"uuid":"big")")) << third->body.left(200).toStdString();
}

// Breaks the connection in the middle of a stream, then checks that the server lets go of the
// socket and still answers.
TEST_F(OrdersApiTest, ClientHangingUpDuringAnImageLeavesTheServerServing)
{
    // 24 MiB become 32 MiB of Base64, so that a large part is still unsent when the first data
    // reaches the client.
    const QByteArray bytes(24 * 1024 * 1024, 'x');
    const QStringList images = addOrderWithImages(QStringLiteral("big"), QStringLiteral("MMOEXPORT_READY"), bytes);
    {
        HttpTestClient client(m_server->port());
        client.send("GET", "/api/v1/orders/big/images/" + images[0].toUtf8(), {{"x-api-key", "key"}});
        // Waits until the answer has begun; hanging up earlier would not test a break within the
        // stream.
        ASSERT_TRUE(client.waitForData());
        client.hangUp();
    }
    // The sockets are searched as child objects of the server, so an empty list means that the
    // broken connection has been cleaned up and not just closed by the client.
    ASSERT_TRUE(waitUntil([&] { return m_server->findChildren<QTcpSocket *>().isEmpty(); }));
    const std::optional<HttpAnswer> answer = call("GET", "/api/v1/orders/big/mmos");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
}
