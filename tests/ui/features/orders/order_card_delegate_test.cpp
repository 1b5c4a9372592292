/*
 * Checks what the card delegate paints and how it answers tool tips and clicks. Most checks paint
 * a row on a recording device, which keeps texts and circles with their position, and compare them
 * with the regions of the OrderCardLayout the same delegate works out. Others show a real
 * OrderListView and look at its pixels or its delegate. The usual path is show() to put an order
 * into the model, optionFor() or optionIn() to get the row's rectangle, layoutOf() for the regions
 * and then paint(); compact mode and order must be set before the option is made, since its height
 * depends on them.
 */
#include "ui/features/orders/order_card_delegate.h"

#include "ui/widgets/bounded_text.h"
#include "ui/widgets/icon.h"
#include "ui/widgets/keyboard_focus.h"
#include "ui/widgets/theme.h"
#include "ui/features/orders/meta_row_layout.h"
#include "ui/features/orders/order_card.h"
#include "ui/features/orders/order_card_layout.h"
#include "ui/features/orders/order_card_text.h"
#include "ui/features/orders/order_list_view.h"
#include "ui/features/orders/patients_list_model.h"
#include "ui/features/orders/staff_error_text.h"
#include "ui/features/orders/step_pulse.h"
#include "ui/features/orders/workflow_steps.h"
#include "support/focus_pixels.h"
#include "support/io_gate.h"
#include "support/theme_style_sheet.h"

#include <QApplication>
#include <QBuffer>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;

namespace {

/// One text the card drew: what, where its base line starts (device coordinates), in which
/// size, colour and opacity.
struct DrawnText
{
    QString text;
    QPointF baseline;
    int pixelSize = 0;
    QColor colour{};
    qreal opacity = 1.0;
};

/// Keeps the texts and the circles drawn on it and ignores everything else.
class TextRecordingEngine : public QPaintEngine
{
public:
    // Claiming every feature keeps QPainter from emulating some of them itself, so the transform
    // and the opacity arrive here as state and not already worked into the drawing.
    TextRecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    // QPainter reports changes, not the whole state: a value without its dirty flag is not part of
    // this update. What was seen last is therefore kept in the members and used by the draw calls
    // that follow.
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state().testFlag(QPaintEngine::DirtyTransform))
            m_transform = state.transform();
        if (state.state().testFlag(QPaintEngine::DirtyPen))
            m_pen = state.pen().color();
        if (state.state().testFlag(QPaintEngine::DirtyOpacity))
            m_opacity = state.opacity();
    }
    using QPaintEngine::drawEllipse;
    using QPaintEngine::drawLines;
    using QPaintEngine::drawPoints;
    using QPaintEngine::drawPolygon;
    using QPaintEngine::drawRects;
    // The using lines above bring back the integer overloads, which these overrides would hide. In
    // QPaintEngine they convert and call the floating point versions, so a circle given in whole
    // pixels also reaches drawEllipse below. The empty bodies replace base versions that would
    // pass the shape on to other draw calls.
    void drawRects(const QRectF *, int) override {}
    void drawLines(const QLineF *, int) override {}
    // The rectangle comes in the painter's coordinates at that moment; mapping it makes it
    // comparable with the layout's regions.
    void drawEllipse(const QRectF &rect) override { m_circles.append(m_transform.mapRect(rect)); }
    void drawPath(const QPainterPath &) override {}
    void drawPoints(const QPointF *, int) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    // One drawn string can arrive as several text items, for example when part of it needs another
    // font. That is why many tests join the pieces of a region before they compare them. The pen
    // and the opacity are those of the latest updateState.
    void drawTextItem(const QPointF &position, const QTextItem &item) override
    {
        m_texts.append({item.text(), m_transform.map(position), item.font().pixelSize(), m_pen, m_opacity});
    }
    Type type() const override { return QPaintEngine::User; }

    const QList<DrawnText> &texts() const { return m_texts; }
    /// Device coordinates.
    const QList<QRectF> &circles() const { return m_circles; }

private:
    // The state as last reported; it is copied into each recorded text.
    QTransform m_transform;
    QColor m_pen;
    qreal m_opacity = 1.0;
    QList<DrawnText> m_texts;
    QList<QRectF> m_circles;
};

// Gives QPainter a size and a resolution to work with but no pixels. The engine is a member, so
// its record can be read for as long as the device exists, also after the painter has ended.
class TextRecordingDevice : public QPaintDevice
{
public:
    explicit TextRecordingDevice(QSize size)
        : m_size(size)
    {
    }

    QPaintEngine *paintEngine() const override { return &m_engine; }
    const QList<DrawnText> &texts() const { return m_engine.texts(); }
    const QList<QRectF> &circles() const { return m_engine.circles(); }

protected:
    // The answers describe a screen of 96 dots per inch with a pixel ratio of 1, so that a logical
    // pixel is a device pixel and recorded positions equal layout positions.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        // Pixels to millimetres at 96 dpi: an inch is 25.4 mm, hence 25.4 / 96, written as 254 /
        // 960 to stay in whole numbers. 960 pixels give 254 mm.
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt asks for the ratio multiplied by this fixed factor, so the bare factor stands for
            // a ratio of 1.
            return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    // Mutable because paintEngine() is const in QPaintDevice but has to return a pointer through
    // which painting changes the engine.
    mutable TextRecordingEngine m_engine;
};

// The starting point of the tests: in progress, with no hint, error or portrait. Tests change
// single fields of a copy, so a new field here shifts the expected texts of several of them.
Patient order()
{
    Patient patient;
    patient.pkUuid = QStringLiteral("o1");
    patient.state = QStringLiteral("MMOINFEXPORT");
    patient.bvs = QStringLiteral("XRAY1");
    patient.patid = QStringLiteral("104711");
    patient.lastname = QStringLiteral("Berg");
    patient.firstname = QStringLiteral("Anna");
    patient.date = QDateTime(QDate(2026, 3, 7), QTime(0, 0));
    patient.imagetype = QStringLiteral("OPG");
    return patient;
}

/// Main column width → width of the whole row.
int rowWidthFor(int mainWidth)
{
    // Whatever a row needs beside its main column is found once at a width of 1000 and added to
    // the wanted width. This holds as long as that part does not depend on the row's width.
    const int chrome = 1000 - OrderCardLayout::mainWidth(QRect(0, 0, 1000, 100));
    return mainWidth + chrome;
}

// Takes in the far edges too: QRect(0, 0, 10, 10) has right() 9, and a point at x = 10 still
// counts. Base lines are fractional and may lie on the very edge.
bool inside(const QRect &region, const QPointF &point)
{
    return point.x() >= region.left() && point.x() <= region.right() + 1 && point.y() >= region.top()
           && point.y() <= region.bottom() + 1;
}

// Owns a model and a delegate of its own. Lists made by showList() share the model but paint with
// their own delegate, so a setting such as compact mode on m_delegate does not reach them.
class OrderCardDelegateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cards show this name in place of the code XRAY1 that the order carries.
        m_model.setSystemNames({{QStringLiteral("XRAY1"), QStringLiteral("Röntgen Praxisraum 1")}});
    }

    // Replaces the whole list with one order. An index from an earlier call should not be used
    // after this, as it belongs to the former list.
    QModelIndex show(const Patient &patient)
    {
        m_model.setOrders({patient});
        return m_model.index(0);
    }

    /// A list over the fixture's model, in the fixture's font, 640 × 400, shown.
    std::unique_ptr<OrderListView> showList(BlockingIo io = BlockingIo())
    {
        auto view = std::make_unique<OrderListView>(&m_model, 1h, std::move(io));
        // The fixture's delegate works out regions for the rows of this list, which is right only
        // if both use the same font.
        view->setFont(m_font);
        view->resize(640, 400);
        view->show();
        return view;
    }

    /// The option the list paints the row of `index` with.
    static QStyleOptionViewItem optionIn(const OrderListView &view, const QModelIndex &index)
    {
        // The rectangle is the one the row has on screen, so points taken from a layout of this
        // option can be used as viewport positions. The view has to be laid out for that, which is
        // why tests wait until it is exposed.
        QStyleOptionViewItem option;
        option.rect = view.visualRect(index);
        option.font = view.font();
        option.widget = &view;
        return option;
    }

    /// The option of a row `width` wide, as high as the delegate asks.
    QStyleOptionViewItem optionFor(const QModelIndex &index, int width)
    {
        QStyleOptionViewItem option;
        option.font = m_font;
        option.rect = QRect(0, 0, width, 0);
        // The width goes in first with a height of 0, because the number of meta lines, and with
        // it the height, depends on the width. Calling this before the order or the compact
        // setting is final gives a stale height.
        option.rect.setHeight(m_delegate.sizeHint(option, index).height());
        return option;
    }

    QList<DrawnText> paint(const QModelIndex &index, const QStyleOptionViewItem &option)
    {
        return paintRecorded(index, option).texts;
    }

    struct Painted
    {
        QList<DrawnText> texts;
        QList<QRectF> circles;
    };

    // Returns copies, since the device with its record is gone at the end of the call. The device
    // is as large as the row, and option.rect starts at 0, 0 in the options of optionFor, so
    // positions need no shift.
    Painted paintRecorded(const QModelIndex &index, const QStyleOptionViewItem &option)
    {
        TextRecordingDevice device(option.rect.size());
        QPainter painter(&device);
        m_delegate.paint(&painter, option, index);
        painter.end();
        return {device.texts(), device.circles()};
    }

    /// The layout the delegate finds for the card in `row` drawn with `option`.
    OrderCardLayout layoutOf(const QStyleOptionViewItem &option, int row = 0)
    {
        // Uses the same delegate that paints, with its current compact setting, so regions and
        // drawing come from one calculation.
        return m_delegate.cardLayout(option.rect, option.font, OrderCard::of(m_model.index(row)));
    }

    QFont m_font = [] {
        QFont font = QGuiApplication::font();
        font.setPixelSize(14);
        return font;
    }();
    PatientsListModel m_model;
    // An hour between ticks, so that the pulse does not move on while a test runs.
    StepPulse m_pulse{1h};
    // Declared after the pulse because it is given its address: members are built in this order
    // and destroyed in reverse.
    OrderCardDelegate m_delegate{&m_pulse};
};

// A finished order is not yet an acknowledged one: DONE is drawn at full strength and without a
// mark. The third row sets the state and the hidden flag together, as the card of an order that
// was taken over.
TEST_F(OrderCardDelegateTest, AnAcknowledgedCardIsDimmedAndMarked)
{
    const Theme theme;
    const struct
    {
        const char *name;
        const char *state;
        bool hidden;
        bool acknowledged;
    } cases[] = {
        {"in progress", "MMOINFEXPORT", false, false},
        {"finished, not yet taken over", "DONE", false, false},
        {"taken over by the PVS", "MMOEXPORT_DELETE", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Patient patient = order();
        patient.state = QString::fromLatin1(c.state);
        patient.hidden = c.hidden;
        const QModelIndex index = show(patient);
        const QStyleOptionViewItem option = optionFor(index, 900);
        const OrderCardLayout layout = layoutOf(option);

        bool marked = false;
        QString nameDrawn;
        // The mark and the name are picked out by their text. The mark has to stay at full opacity
        // on a dimmed card, while the name follows the theme's value for acknowledged cards.
        for (const DrawnText &drawn : paint(index, option)) {
            if (drawn.text == QStringLiteral("Abgeholt")) {
                marked = true;
                // The mark itself reads clearly, at the end of the title line.
                EXPECT_DOUBLE_EQ(drawn.opacity, 1.0);
                EXPECT_TRUE(inside(layout.title, drawn.baseline));
                continue;
            }
            if (drawn.text.startsWith(QStringLiteral("Berg"))) {
                nameDrawn = drawn.text;
                EXPECT_DOUBLE_EQ(drawn.opacity, c.acknowledged ? theme.acknowledgedCardOpacity : 1.0);
            }
        }
        EXPECT_EQ(marked, c.acknowledged);
        // The mark leaves room for the name, which is not cut by it.
        EXPECT_EQ(nameDrawn, QStringLiteral("Berg, Anna"));
        // The same word has to be in the accessible text, since dimming tells nothing to someone
        // who uses a screen reader.
        EXPECT_EQ(m_model.data(index, Qt::AccessibleTextRole).toString().contains(QStringLiteral("Abgeholt")),
                  c.acknowledged);
    }
}

/// A text of the order and the line of the card it is drawn on.
struct TextFieldCase
{
    const char *name;
    void (*set)(Patient &, const QString &);
    // A pointer to a member of the layout, so that one loop can look up another region per case
    // with layout.*(c.region).
    QRect OrderCardLayout::*region;
};

const TextFieldCase textFieldCases[] = {
    {"error", [](Patient &p, const QString &text) { p.errortext = text; }, &OrderCardLayout::errorDetail},
    {"hinweis", [](Patient &p, const QString &text) { p.hinweis = text; }, &OrderCardLayout::meta},
    {"last name", [](Patient &p, const QString &text) { p.lastname = text; }, &OrderCardLayout::title},
};

// Both kinds of break are used, and each has to become a single blank: "\r\n" must not leave two.
TEST_F(OrderCardDelegateTest, TextsWithLineBreaksAreDrawnOnTheirOwnLine)
{
    for (const TextFieldCase &c : textFieldCases) {
        SCOPED_TRACE(c.name);
        Patient patient = order();
        // A short error in all cases makes the card have its error lines, so the layouts are
        // alike; the error case overwrites it with the long text.
        patient.errortext = QStringLiteral("kurz");
        c.set(patient, QStringLiteral("Zeile eins\nZeile zwei\r\nZeile drei"));
        const QModelIndex index = show(patient);
        const QStyleOptionViewItem option = optionFor(index, 1400);
        const OrderCardLayout layout = layoutOf(option);
        // At 1400 pixels the meta text must stay on one line, otherwise the region would be two
        // lines high and the check below would be weaker.
        ASSERT_EQ(layout.meta.height(), OrderCardLayout::MetaHeight);
        const QRect region = layout.*(c.region);

        // Joined from its pieces, because label and value are drawn apart and a text may be split
        // further.
        QString drawnInRegion;
        for (const DrawnText &drawn : paint(index, option)) {
            EXPECT_FALSE(drawn.text.contains(u'\n')) << drawn.text.toStdString();
            if (inside(region, drawn.baseline))
                drawnInRegion += drawn.text;
            // No piece of the text lands on another line, least of all on the stepper.
            if (drawn.text.contains(QStringLiteral("Zeile")) || drawn.text.contains(QStringLiteral("zwei"))
                || drawn.text.contains(QStringLiteral("drei"))) {
                EXPECT_TRUE(inside(region, drawn.baseline)) << drawn.baseline.y();
                // The stepper starts below the text lines, so a second text line painted by
                // mistake would show up here.
                EXPECT_LT(drawn.baseline.y(), layout.dots.front().top());
            }
        }
        EXPECT_TRUE(drawnInRegion.contains(QStringLiteral("Zeile eins Zeile zwei Zeile drei")))
            << drawnInRegion.toStdString();
    }
}

// Orders stored before texts had a length limit: a card draws what its line can show,
// cut with an ellipsis, however long the stored text is.
TEST_F(OrderCardDelegateTest, HugeTextsAreDrawnCutOnTheirLine)
{
    // Three million characters, so shaping the whole text for a paint would be felt at once. The
    // short start makes sure that the cut keeps the beginning of the text.
    const QString huge = QStringLiteral("Anfang ") + QString(3'000'000, u'M');
    for (const TextFieldCase &c : textFieldCases) {
        SCOPED_TRACE(c.name);
        Patient patient = order();
        patient.errortext = QStringLiteral("kurz");
        c.set(patient, huge);
        const QModelIndex index = show(patient);
        const QStyleOptionViewItem option = optionFor(index, 1400);
        const OrderCardLayout layout = layoutOf(option);
        const QRect region = layout.*(c.region);

        QString cut;
        for (const DrawnText &drawn : paint(index, option)) {
            // Looks for a run of Ms to pick the long text and not the label or the first name on
            // the same line. If none was drawn, cut stays empty and the ellipsis check fails.
            if (inside(region, drawn.baseline) && drawn.text.contains(QStringLiteral("MMM")))
                cut = drawn.text;
        }
        EXPECT_TRUE(cut.endsWith(QStringLiteral("…"))) << cut.left(40).toStdString();
        // What reaches the painter is shorter than the limit, so the text was shortened before
        // drawing and not merely clipped.
        EXPECT_LT(cut.size(), BoundedText::MaximumLength);
    }
}

// The ring of the running step is repainted again and again, so such a frame has to be cheap: it
// may touch the text it covers and must take the meta line from the cache.
TEST_F(OrderCardDelegateTest, APulseFrameDrawsOnlyTheTextUnderTheRingAndMeasuresNothingAgain)
{
    Patient patient = order();
    patient.hinweis = QStringLiteral("nüchtern");
    const QModelIndex index = show(patient);
    const QStyleOptionViewItem option = optionFor(index, 1000);
    const OrderCardLayout layout = layoutOf(option);
    const int step = OrderCard::of(index).pulsingStep();
    // There is no step when the value is -1, and it is used as an index below.
    ASSERT_GE(step, 0);
    EXPECT_GT(paint(index, option).size(), 5);
    // Read after the height, the layout and a full paint, so whatever the card needs has been
    // measured by now.
    const int measured = m_delegate.metaRows().measureCount();

    // Restricts painting to the area of the ring. The empty region set afterwards lifts the
    // restriction, and without it the later paints would lack texts.
    m_delegate.setDirtyRegion(layout.pulseArea(step));
    QStringList drawn;
    for (const DrawnText &text : paint(index, option))
        drawn.append(text.text);
    m_delegate.setDirtyRegion({});
    EXPECT_EQ(drawn, QStringList{WorkflowSteps::steps().at(static_cast<size_t>(step)).title});
    EXPECT_EQ(m_delegate.metaRows().measureCount(), measured);

    // The same card with another hint is measured again and shows the new text.
    patient.hinweis = QStringLiteral("bitte Schmuck ablegen");
    // The order keeps its key o1, so the cache meets a known key with other text. Going by the key
    // alone would show the old hint.
    const QModelIndex changed = show(patient);
    QString all;
    for (const DrawnText &text : paint(changed, optionFor(changed, 1000)))
        all += text.text;
    EXPECT_GT(m_delegate.metaRows().measureCount(), measured);
    EXPECT_TRUE(all.contains(QStringLiteral("Schmuck"))) << all.toStdString();
}

// The order itself does not change between the two halves; only the model learns that its system
// is unreachable. Text and pulse must follow from that.
TEST_F(OrderCardDelegateTest, ACardOfAnUnreachableSystemSaysItWaitsAndItsStepDoesNotPulse)
{
    const Patient patient = order();
    const QModelIndex index = show(patient);
    ASSERT_GE(OrderCard::of(index).pulsingStep(), 0);
    // Makes option and layout anew on each call, because the added item changes the meta line. The
    // width of 2000 keeps it on one line.
    const auto meta = [this, &index] {
        const QStyleOptionViewItem option = optionFor(index, 2000);
        const OrderCardLayout layout = layoutOf(option);
        QString drawn;
        for (const DrawnText &text : paint(index, option)) {
            if (inside(layout.meta, text.baseline))
                drawn += text.text;
        }
        return drawn;
    };
    EXPECT_FALSE(meta().contains(QStringLiteral("Wartet"))) << meta().toStdString();

    // The system is given by its code, while the message shows the name from SetUp.
    m_model.setUnreachableSystems({QStringLiteral("XRAY1")});
    EXPECT_EQ(OrderCard::of(index).pulsingStep(), -1);
    EXPECT_TRUE(meta().endsWith(QStringLiteral("Wartet: Röntgen Praxisraum 1 nicht erreichbar")))
        << meta().toStdString();
    EXPECT_TRUE(m_model.data(index, Qt::AccessibleTextRole)
                    .toString()
                    .endsWith(QStringLiteral(", Wartet: Röntgen Praxisraum 1 nicht erreichbar")));
}

TEST_F(OrderCardDelegateTest, ANarrowCardWrapsItsMetaLineDrawsEveryItemAndGrowsByOneLine)
{
    Patient patient = order();
    patient.hinweis = QStringLiteral("nüchtern");
    const QModelIndex index = show(patient);
    // The same texts the card gets, so that the drawing can be compared item by item: system, date
    // and hint.
    const QStringList items = OrderCardText::metaItems(patient, QStringLiteral("Röntgen Praxisraum 1"));
    ASSERT_EQ(items.size(), 3);

    const QStyleOptionViewItem wide = optionFor(index, 2000);
    const OrderCardLayout wideLayout = layoutOf(wide);
    ASSERT_TRUE(wideLayout.metaRow);
    // Refers into wideLayout, which has to stay alive while this is used.
    const MetaRowLayout &oneLine = *wideLayout.metaRow;
    ASSERT_EQ(oneLine.lineCount(), 1);
    // One pixel less than the three items side by side need.
    const int needed = oneLine.items().last().rect.right() + 1;
    const QStyleOptionViewItem narrow = optionFor(index, rowWidthFor(needed - 1));

    // One more line of meta text makes the row higher by exactly that line; the stepper moves down
    // and must still end on the card.
    EXPECT_EQ(narrow.rect.height(), wide.rect.height() + OrderCardLayout::MetaHeight);
    const OrderCardLayout layout = layoutOf(narrow);
    EXPECT_EQ(layout.meta.height(), 2 * OrderCardLayout::MetaHeight);
    EXPECT_GE(layout.stepTitles.front().bottom(), layout.meta.bottom());
    EXPECT_LE(layout.stepTitles.front().bottom(), layout.card.bottom());

    const QList<DrawnText> drawn = paint(index, narrow);
    // The meta region covers both lines here, so it is split by hand to tell on which of them an
    // item was drawn.
    const QRect firstLine(layout.meta.topLeft(), QSize(layout.meta.width(), OrderCardLayout::MetaHeight));
    const QRect secondLine = firstLine.translated(0, OrderCardLayout::MetaHeight);
    for (int i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items.at(i).toStdString());
        // Label and value of the item, whole, on the line it went to.
        const QRect line = i < 2 ? firstLine : secondLine;
        QString onLine;
        for (const DrawnText &text : drawn) {
            if (inside(line, text.baseline))
                onLine += text.text;
        }
        EXPECT_TRUE(onLine.contains(items.at(i))) << onLine.toStdString();
    }
}

// A compact row has one fixed height, also with an error or with more meta text than fits. What a
// full card spreads over further lines has to share two here.
TEST_F(OrderCardDelegateTest, ACompactCardIsLowerAndDrawsEverythingOnItsTwoLines)
{
    const struct
    {
        const char *name;
        int width;
        // Null leaves the field as order() made it, which is not the same as setting an empty
        // text.
        const char *hinweis;
        const char *error;
    } cases[] = {
        {"plain", 900, nullptr, nullptr},
        {"with an error", 900, nullptr, "[STAGE1_TIMEOUT] zu langsam"},
        {"a meta line that wraps in full", 520, "Implantatplanung Regio 36, Bohrschablone liegt bei", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Patient patient = order();
        if (c.hinweis)
            patient.hinweis = QString::fromUtf8(c.hinweis);
        if (c.error)
            patient.errortext = QString::fromUtf8(c.error);
        const QModelIndex index = show(patient);

        // Set before each option, because optionFor asks the delegate for the height and would
        // otherwise measure in the wrong mode.
        m_delegate.setCompact(false);
        const QStyleOptionViewItem full = optionFor(index, c.width);
        m_delegate.setCompact(true);
        const QStyleOptionViewItem compact = optionFor(index, c.width);
        EXPECT_EQ(compact.rect.height(), OrderCardLayout::compactRowHeight());
        EXPECT_LT(compact.rect.height(), full.rect.height());
        // Less than two thirds of the lowest full card: twice as many fit the list.
        EXPECT_LT(3 * compact.rect.height(), 2 * OrderCardLayout::rowHeight(false));

        const OrderCardLayout layout = layoutOf(compact);
        EXPECT_TRUE(compact.rect.contains(layout.card));
        const QRect firstLine = layout.title.united(layout.badge);
        // The second line holds the error's sentence if there is one and otherwise the meta items,
        // with the step dots at its end.
        const QRect secondLine = (c.error ? layout.error : layout.meta).united(layout.stepAreas.back());
        EXPECT_GT(secondLine.top(), firstLine.bottom());
        EXPECT_LE(secondLine.bottom(), layout.card.bottom());

        QString first;
        QString second;
        // Each text must be on one of the two lines. The portrait's initials and the menu glyph
        // are let off, since they stand beside the lines.
        for (const DrawnText &drawn : paint(index, compact)) {
            if (inside(firstLine, drawn.baseline))
                first += drawn.text;
            else if (inside(secondLine, drawn.baseline))
                second += drawn.text;
            else if (!inside(layout.portrait, drawn.baseline) && !inside(layout.menuButton, drawn.baseline))
                ADD_FAILURE() << "off the two lines: " << drawn.text.toStdString();
            // The step titles are left to the dots' tool tips.
            for (const WorkflowSteps::Step &step : WorkflowSteps::steps())
                EXPECT_NE(drawn.text, step.title);
        }
        EXPECT_TRUE(first.startsWith(QStringLiteral("Berg, Anna"))) << first.toStdString();
        if (c.error) {
            EXPECT_TRUE(second.contains(StaffErrorText::sentence(*patient.errortext))) << second.toStdString();
            // The stored text is the error lines' tool tip, not a third line.
            EXPECT_FALSE(second.contains(QStringLiteral("zu langsam")));
        } else {
            // How much of a narrow meta line fits is the platform's font metrics' matter (under
            // Windows the system's name is cut): the meta items are on the second line.
            EXPECT_TRUE(second.startsWith(QStringLiteral("BVS: Röntgen"))) << second.toStdString();
        }
    }
}

// A tip appears only where it tells more than the card does. The hint's tip begins with "Hinweis:
// OPG – " because image type and hint form one item, and the title's tip joins the name and the
// patient number.
TEST_F(OrderCardDelegateTest, ACutTextShowsTheWholeTextAsToolTipAWholeOneNone)
{
    const QString longText = QStringLiteral("Das Austauschprogramm meldet, dass der Patient bereits in einer anderen "
                                            "Aufnahme geöffnet ist <Sitzung 4>.\nBitte die Aufnahme schließen.");
    const QString longName =
        QStringLiteral("Schäfer-Hohenberger-Leutheusser-Schnarrenberger-Ostermann-von Bismarck-Schönhausen");
    enum class Region { Title, Meta };
    struct Case
    {
        const char *name;
        Region region;
        void (*set)(Patient &, const QString &);
        QString text;
        QString whole; ///< the tool tip's text, empty when none
    };
    const auto setHint = [](Patient &p, const QString &t) { p.hinweis = t; };
    const auto setName = [](Patient &p, const QString &t) { p.lastname = t; };
    const Case cases[] = {
        {"cut hint", Region::Meta, setHint, longText, QStringLiteral("Hinweis: OPG – ") + longText},
        {"whole hint", Region::Meta, setHint, QStringLiteral("nüchtern"), {}},
        {"cut title", Region::Title, setName, longName, longName + QStringLiteral(", Anna – PatID: 104711")},
        {"whole title", Region::Title, setName, QStringLiteral("Berg"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Patient patient = order();
        patient.errortext = QStringLiteral("kurz");
        c.set(patient, c.text);
        const QModelIndex index = show(patient);
        // Made after the order is in the model and anew for each case, so that its rows are laid
        // out for this text.
        const std::unique_ptr<OrderListView> list = showList();
        OrderListView &view = *list;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        const QStyleOptionViewItem option = optionIn(view, index);
        const OrderCardLayout layout = layoutOf(option);
        ASSERT_TRUE(layout.metaRow);
        const MetaRowLayout &meta = *layout.metaRow;
        QPoint at;
        switch (c.region) {
        case Region::Title:
            // Ten pixels in from the left is on the name, even if the title is short.
            at = QPoint(layout.title.left() + 10, layout.title.center().y());
            break;
        case Region::Meta:
            // Item rectangles count from the corner of the meta line, so they are moved there
            // before use. The hint is the last item.
            at = meta.items().last().rect.translated(layout.meta.topLeft()).center();
            break;
        }

        // Sent to the delegate by hand, so the test does not wait for the tool tip delay. The
        // event wants the point twice: in the viewport and on the screen.
        QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        const bool shown = view.cardDelegate()->helpEvent(&help, &view, option, index);
        EXPECT_EQ(shown, !c.whole.isEmpty());
        if (shown) {
            EXPECT_EQ(QToolTip::text(), OrderCardText::toolTip(c.whole));
        }
        // Taken away so that the next case cannot find this tip's text.
        QToolTip::hideText();
    }
}

// The code in brackets decides the sentence. STAGE4_BVS_ERROR keeps the words after it,
// STAGE3_TIMEOUT drops them, a program that did not start is named by its path, and a text without
// a known pattern gets a general sentence. The stored text stays visible beneath in each case.
TEST_F(OrderCardDelegateTest, AnErrorShowsItsSentenceAboveTheStoredTextInSmallerTypeAndTheStoredTextAsToolTip)
{
    struct Case
    {
        const char *name;
        QString stored;
        QString sentence;
    };
    // Too long for the detail line at 1400 pixels, and with a line break that the tool tip has to
    // keep.
    const QString longText = QStringLiteral("Die Datenbank des Röntgenprogramms ist gesperrt, weil eine Sicherung läuft; "
                                            "der Auftrag wird beim nächsten Durchlauf erneut versucht. Bitte warten Sie, bis "
                                            "die Sicherung beendet ist, oder wenden Sie sich an die Praxis-IT. Die Sicherung "
                                            "läuft jede Nacht und dauert bei großen Bildarchiven manchmal bis in den Morgen "
                                            "hinein, vor allem nach einem Update des Röntgenprogramms.\nZweite Zeile");
    const Case cases[] = {
        {"BVS error", QStringLiteral("Exception: [STAGE4_BVS_ERROR] Patient gesperrt"),
         QStringLiteral("Das Röntgenprogramm meldet einen Fehler: Patient gesperrt")},
        {"timeout", QStringLiteral("Exception: [STAGE3_TIMEOUT] MMOINFEXPORT timeout: BVS did not set READY=1 within 60s"),
         QStringLiteral("Das Röntgenprogramm hat nicht geantwortet.")},
        {"program missing",
         QStringLiteral("PATDATIMPORT unexpected error: program \"C:\\BVS\\imp.exe\" could not be started: Process "
                        "failed to start"),
         QStringLiteral("Das Röntgenprogramm konnte nicht gestartet werden: C:\\BVS\\imp.exe")},
        {"unknown and cut", longText, QStringLiteral("Beim Verarbeiten des Auftrags ist ein Fehler aufgetreten.")},
    };
    const Theme theme;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Patient patient = order();
        patient.errortext = c.stored;
        const QModelIndex index = show(patient);
        // Wide enough for the meta line to stay one line in any fallback font (Wine's are wider).
        const QStyleOptionViewItem option = optionFor(index, 1400);
        const OrderCardLayout layout = layoutOf(option);
        // Both lines lie between the meta line and the stepper, and the card holds them.
        EXPECT_EQ(option.rect.height(), OrderCardLayout::rowHeight(true));
        EXPECT_GT(layout.error.top(), layout.meta.bottom());
        // The two error lines touch, with no gap between them.
        EXPECT_EQ(layout.errorDetail.top(), layout.error.bottom() + 1);
        EXPECT_LT(layout.errorDetail.bottom(), layout.dots.front().top());
        EXPECT_LE(layout.stepTitles.front().bottom(), layout.card.bottom());

        QString sentence;
        QString detail;
        // Sorted by region: size and colour set the sentence apart from the stored text under it.
        for (const DrawnText &drawn : paint(index, option)) {
            if (inside(layout.error, drawn.baseline)) {
                sentence += drawn.text;
                EXPECT_EQ(drawn.pixelSize, theme.fontCaption);
                EXPECT_EQ(drawn.colour, theme.danger);
            } else if (inside(layout.errorDetail, drawn.baseline)) {
                detail += drawn.text;
                EXPECT_EQ(drawn.pixelSize, theme.fontErrorDetail);
                EXPECT_EQ(drawn.colour, theme.neutralStrong);
            }
        }
        EXPECT_EQ(sentence, c.sentence);
        const bool cut = detail.endsWith(QStringLiteral("…"));
        EXPECT_EQ(cut, c.stored == longText) << detail.toStdString();
        // Without its ellipsis the drawn text must be the start of the one-line form; the stored
        // text itself has a line break, which is not drawn as such. A text that fits must be drawn
        // unchanged.
        if (cut)
            EXPECT_TRUE(OrderCardText::oneLine(c.stored).startsWith(detail.chopped(1))) << detail.toStdString();
        else
            EXPECT_EQ(detail, c.stored);

        // Either line, cut or not, shows the stored text as it is.
        const std::unique_ptr<OrderListView> list = showList();
        OrderListView &view = *list;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        const QStyleOptionViewItem shown = optionIn(view, index);
        const OrderCardLayout onScreen = layoutOf(shown);
        // From here on the regions are those of the row in the list, which is narrower than the
        // recorded one, so more texts may be cut.
        for (const QRect &line : {onScreen.error, onScreen.errorDetail}) {
            const QPoint at(line.left() + 10, line.center().y());
            QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
            EXPECT_TRUE(view.cardDelegate()->helpEvent(&help, &view, shown, index));
            EXPECT_EQ(QToolTip::text(), OrderCardText::toolTip(c.stored));
            QToolTip::hideText();
        }
    }
}

// Painting, the row's height and the hit tests (clicks, tool tips) lay the card out alike:
// the row holds everything drawn, and a point on something drawn hits that very thing.
TEST_F(OrderCardDelegateTest, TheRowHoldsWhatIsPaintedAndEveryHitTestLandsOnWhatWasDrawnThere)
{
#ifdef Q_OS_WIN
    // Windows measures text for this recording device much wider than for the screen (an 11 px
    // step title as about 150 px), so where it records text is not where a screen shows it.
    GTEST_SKIP() << "text is measured for the recording device, not the screen, on Windows";
#endif
    const QString longName =
        QStringLiteral("Schäfer-Hohenberger-Leutheusser-Schnarrenberger-Ostermann-von Bismarck-Schönhausen");
    const QString error = QStringLiteral("Exception: [STAGE4_BVS_ERROR] Patient gesperrt");
    const QString longHint = QStringLiteral("Implantatplanung Regio 36, Bohrschablone liegt bei");
    const struct
    {
        const char *name;
        bool compact;
        int width;
        QString lastname; ///< empty: the fixture's
        QString error;
        QString hinweis;
        bool acknowledged;
        // Marks the one case that is narrow enough to be sure of a cut; in the others it depends
        // on the fonts, and the test accepts both.
        bool metaCut; ///< the meta line is cut, whatever the platform's fonts
    } cases[] = {
        {"normal", false, 900, {}, {}, {}, false, false},
        {"compact", true, 900, {}, {}, {}, false, false},
        {"with error", false, 900, {}, error, {}, false, false},
        {"compact with error", true, 900, {}, error, {}, false, false},
        {"long name elided", false, 700, longName, {}, {}, false, false},
        {"compact, long name and meta line elided", true, 560, longName, {}, longHint, false, true},
        {"acknowledged, long name elided before the mark", false, 900, longName, {}, {}, true, false},
        {"meta line wrapped", false, 520, {}, {}, longHint, false, false},
    };
    const Theme theme;
    // Icons are drawn as characters of a font, so the menu button shows up among the recorded
    // texts.
    const QString menuGlyph(QChar(static_cast<char16_t>(Icon::MoreVert)));
    const std::unique_ptr<OrderListView> host = showList(); // shows the tool tips
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Patient patient = order();
        if (!c.lastname.isEmpty())
            patient.lastname = c.lastname;
        if (!c.error.isEmpty())
            patient.errortext = c.error;
        if (!c.hinweis.isEmpty())
            patient.hinweis = c.hinweis;
        if (c.acknowledged) {
            patient.state = QStringLiteral("MMOEXPORT_DELETE");
            patient.hidden = true;
        }
        // Comes before optionFor and layoutOf, which both depend on the mode.
        m_delegate.setCompact(c.compact);
        const QModelIndex index = show(patient);
        const QStyleOptionViewItem option = optionFor(index, c.width);
        const OrderCardLayout layout = layoutOf(option);

        // The row is as high as the layout asks, and everything drawn lies on the card.
        EXPECT_EQ(option.rect.height(), layout.height);
        const Painted painted = paintRecorded(index, option);
        for (const DrawnText &drawn : painted.texts)
            EXPECT_TRUE(inside(layout.card, drawn.baseline)) << drawn.text.toStdString();
        for (const QRectF &circle : painted.circles)
            EXPECT_TRUE(QRectF(layout.card).contains(circle)) << circle.y();

        // Hides the old tip first and returns an empty string if the delegate declines, so a tip
        // left from an earlier point cannot pass for an answer. The point belongs to option.rect;
        // the list merely serves as the widget that shows the tip.
        const auto tipAt = [&](const QPointF &at) {
            const QPoint point = at.toPoint();
            QHelpEvent help(QEvent::ToolTip, point, host->viewport()->mapToGlobal(point));
            QToolTip::hideText();
            return m_delegate.helpEvent(&help, host.get(), option, index) ? QToolTip::text() : QString();
        };
        QSignalSpy taps(&m_delegate, &OrderCardDelegate::tapped);
        QSignalSpy menus(&m_delegate, &OrderCardDelegate::menuRequested);
        // The delegate acts on the release of the button, so no press is needed. Returns whether
        // it took the event.
        const auto click = [&](const QPointF &at) {
            QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            return m_delegate.editorEvent(&release, &m_model, option, index);
        };

        // A point a little above a text's base line and right of its start lies on the text.
        const auto on = [](const DrawnText &drawn) { return drawn.baseline + QPointF(3, -4); };
        bool nameSeen = false;
        bool menuSeen = false;
        bool errorSeen = false;
        bool cutMetaSeen = false;
        int stepTitlesSeen = 0;
        for (const DrawnText &drawn : painted.texts) {
            SCOPED_TRACE(drawn.text.toStdString());
            const QString tip = tipAt(on(drawn));
            // The menu button lies on the card, so its click must ask for the menu and must not
            // also count as a tap on the card.
            if (drawn.text == menuGlyph) {
                menuSeen = true;
                EXPECT_EQ(tip, QStringLiteral("Ziel-BVS ändern"));
                EXPECT_TRUE(click(on(drawn)));
                EXPECT_EQ(menus.count(), 1);
                EXPECT_EQ(taps.count(), 0);
            } else if (drawn.text.startsWith(patient.lastname.left(4)) && drawn.pixelSize == theme.fontBody) {
                nameSeen = true;
                const bool cut = drawn.text.endsWith(QStringLiteral("…"));
                EXPECT_EQ(cut, !c.lastname.isEmpty());
                // The tip is the untouched name with the identifiers, not what was left of it
                // after cutting.
                EXPECT_EQ(tip, cut ? OrderCardText::toolTip(OrderCardText::name(patient)
                                                            + OrderCardText::identifiers(patient))
                                   : QString());
                EXPECT_TRUE(click(on(drawn)));
                EXPECT_EQ(taps.count(), 1);
                // Reset so that the count at the end of the case covers the clicks on the dots
                // alone.
                taps.clear();
            } else if (const auto step = std::find_if(WorkflowSteps::steps().begin(), WorkflowSteps::steps().end(),
                                                      [&drawn](const WorkflowSteps::Step &s) { return s.title == drawn.text; });
                       step != WorkflowSteps::steps().end()) {
                ++stepTitlesSeen;
                EXPECT_EQ(tip, step->tooltip);
            } else if (drawn.colour == theme.danger) {
                // The error's sentence; the stored text under it is drawn in the muted colour.
                errorSeen = true;
                EXPECT_EQ(tip, OrderCardText::toolTip(c.error));
            } else if (drawn.text.startsWith(QStringLiteral("BVS:"))) {
                // The meta line's first item: only a cut item has a tip, the whole text.
                const bool cut = drawn.text.endsWith(QStringLiteral("…"));
                // Remembers a cut once it was seen, as the loop goes on to other texts.
                cutMetaSeen = cutMetaSeen || cut;
                EXPECT_EQ(tip.isEmpty(), !cut) << tip.toStdString();
            }
        }
        EXPECT_TRUE(nameSeen);
        EXPECT_TRUE(menuSeen);
        EXPECT_EQ(errorSeen, !c.error.isEmpty());
        // Demands a cut only where metaCut promises one.
        EXPECT_TRUE(cutMetaSeen || !c.metaCut);
        EXPECT_EQ(stepTitlesSeen, c.compact ? 0 : WorkflowSteps::Count);

        // The dots, drawn or not titled, answer with their step's tip, in order.
        QList<QRectF> dots;
        // Smaller circles are skipped: whatever is not wider than half a dot is no step.
        std::copy_if(painted.circles.begin(), painted.circles.end(), std::back_inserter(dots),
                     [](const QRectF &circle) { return circle.width() > OrderCardLayout::DotSize / 2; });
        ASSERT_EQ(dots.size(), WorkflowSteps::Count);
        for (int i = 0; i < WorkflowSteps::Count; ++i) {
            EXPECT_EQ(tipAt(dots.at(i).center()), WorkflowSteps::steps().at(static_cast<size_t>(i)).tooltip) << i;
            EXPECT_TRUE(click(dots.at(i).center()));
        }
        // A click on a dot counts as a tap on the card, so there is one tap for each step.
        EXPECT_EQ(taps.count(), WorkflowSteps::Count);
        QToolTip::hideText();
    }
}

// The delegate knows a row only by its roles: any model that answers them is drawn.
TEST_F(OrderCardDelegateTest, ACardIsDrawnFromTheRolesOfAnyModel)
{
    // A plain Qt model with nothing from the order classes behind it. Roles that are not set
    // answer with an invalid QVariant, and the delegate has to cope with that.
    QStandardItemModel other;
    auto *item = new QStandardItem;
    item->setData(QStringLiteral("r1"), OrderCard::KeyRole);
    item->setData(QStringLiteral("Roll, Rita"), OrderCard::NameRole);
    item->setData(QStringLiteral(" – PatID: 7"), OrderCard::IdentifiersRole);
    item->setData(QStringList{QStringLiteral("BVS: Fremd"), QStringLiteral("Hinweis: seitlich")},
                  OrderCard::MetaItemsRole);
    item->setData(QStringLiteral("Exception: [STAGE1_TIMEOUT] zu langsam"), OrderCard::ErrorTextRole);
    item->setData(1, OrderCard::StepRole);
    // The model takes over the item here and deletes it later.
    other.appendRow(item);
    const QModelIndex index = other.index(0, 0);

    QStyleOptionViewItem option;
    option.font = m_font;
    option.rect = QRect(0, 0, 1400, 0);
    option.rect.setHeight(m_delegate.sizeHint(option, index).height());
    EXPECT_EQ(option.rect.height(), OrderCardLayout::rowHeight(true));

    QStringList drawn;
    for (const DrawnText &text : paint(index, option))
        drawn.append(text.text);
    // The hint is expected as "seitlich" alone, since the value is drawn apart from its label. The
    // sentence is worked out from the text without "Exception: " and must match, so that prefix
    // has no influence on it.
    for (const QString &expected : {QStringLiteral("Roll, Rita"), QStringLiteral(" – PatID: 7"),
                                    QStringLiteral("seitlich"), QStringLiteral("Exception: [STAGE1_TIMEOUT] zu langsam"),
                                    StaffErrorText::sentence(QStringLiteral("[STAGE1_TIMEOUT] zu langsam"))}) {
        EXPECT_TRUE(drawn.contains(expected)) << expected.toStdString() << " in " << drawn.join(u'|').toStdString();
    }

    QSignalSpy taps(&m_delegate, &OrderCardDelegate::tapped);
    // The portrait is part of the card and well away from the menu button, so a click there must
    // be a tap.
    const QPointF onCard = m_delegate.cardLayout(option.rect, option.font, OrderCard::of(index)).portrait.center();
    QMouseEvent release(QEvent::MouseButtonRelease, onCard, onCard, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_TRUE(m_delegate.editorEvent(&release, &other, option, index));
    EXPECT_EQ(taps.count(), 1);
}

/// Notes the region of every paint of a widget.
class PaintWatch : public QObject
{
public:
    // Qt drops an event filter when its object is destroyed, so the watch works for as long as it
    // is in scope.
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    // The union of the painted regions since the watch was made.
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        // Lets the event pass, otherwise the widget would not be painted at all.
        return false;
    }
};

// Three moments are told apart: the decode is held and the initials show, the decode ends and the
// signal comes, the card is painted again with the picture.
TEST_F(OrderCardDelegateTest, APortraitDecodedOffTheWindowThreadReplacesTheInitialsOfItsCard)
{
    QImage red(120, 90, QImage::Format_RGB32);
    // One colour throughout, so the middle pixel is red however the picture is scaled or cropped.
    red.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    Patient patient = order();
    patient.portrait = bytes;
    const QModelIndex index = show(patient);

    testing_support::IoGate gate(QStringLiteral("decodePortrait"));
    // Armed before the list is shown, because painting the card starts the decode and it must not
    // slip through.
    gate.arm();
    const std::unique_ptr<OrderListView> list = showList(gate.io());
    OrderListView &view = *list;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QPoint middle = layoutOf(optionIn(view, index)).portrait.center();

    // While the decode is held the card is painted with the initials.
    ASSERT_TRUE(QTest::qWaitFor([&gate] { return gate.held() == 1; }, 5000));
    EXPECT_NE(view.viewport()->grab().toImage().pixelColor(middle), QColor(Qt::red));

    // Spy and watch are in place before the gate opens, so neither signal nor repaint can be
    // missed. The watch comes after the first grab, whose painting would otherwise count as the
    // repaint.
    QSignalSpy decoded(view.cardDelegate(), &OrderCardDelegate::portraitDecoded);
    PaintWatch watch(view.viewport());
    gate.open();
    ASSERT_TRUE(decoded.wait(5000));
    EXPECT_EQ(decoded.first().at(0).toString(), patient.pkUuid);
    // The repaint is only scheduled when the signal arrives, so it may still be on its way.
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.painted.contains(middle); }, 5000))
        << "the card was not repainted when its portrait arrived";
    EXPECT_EQ(view.viewport()->grab().toImage().pixelColor(middle), QColor(Qt::red));
}

TEST_F(OrderCardDelegateTest, TheListShowsThePageColourBetweenAndBelowItsCardsUnderTheApplicationStyleSheet)
{
    // A style sheet needs a QApplication; a QGuiApplication alone would not do.
    ASSERT_NE(qobject_cast<QApplication *>(QCoreApplication::instance()), nullptr);
    // A named object, so that it lives until the end of the test.
    const testing_support::ThemeStyleSheet themed;
    const QModelIndex index = show(order());

    const std::unique_ptr<OrderListView> list = showList();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    const QRect card = list->visualRect(index);
    // Makes sure there is free space below the card, or the pixel 20 below it would not exist.
    ASSERT_LT(card.bottom() + 20, list->viewport()->height());

    const QImage shot = list->viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(card.center().x(), card.bottom() + 20), Theme().window);
    EXPECT_EQ(shot.pixelColor(card.center().x(), list->viewport()->height() - 2), Theme().window);
    // Painted whole by the view itself, so a pulse frame does not repaint the widgets beneath.
    EXPECT_TRUE(list->viewport()->testAttribute(Qt::WA_OpaquePaintEvent));
}

// How the focus arrived decides about the ring: the same current row is marked after Tab and not
// after a mouse click.
TEST_F(OrderCardDelegateTest, TheCurrentCardIsRingedWhileTheKeyboardMovesThroughTheListNotAfterAClick)
{
    ASSERT_NE(qobject_cast<QApplication *>(QCoreApplication::instance()), nullptr);
    const testing_support::ThemeStyleSheet themed;
    // Has to exist while the focus changes, though nothing here calls it.
    const KeyboardFocus focus;
    Patient second = order();
    second.pkUuid = QStringLiteral("o2");
    second.lastname = QStringLiteral("Kurz");
    m_model.setOrders({order(), second});
    const std::unique_ptr<OrderListView> list = showList();
    QApplication::setActiveWindow(list.get());
    // A widget gets the keyboard focus only in the active window, so the focus checks wait for
    // that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(list.get()));
    // Looks one pixel outside the card, at the middle of its left and top edges. Asking for both
    // tells a ring from a stripe on one side.
    const auto ringed = [&list, this](int row) {
        const OrderCardLayout layout = layoutOf(optionIn(*list, m_model.index(row)), row);
        const QImage shot = list->viewport()->grab().toImage();
        return testing_support::isAccent(shot.pixelColor(layout.card.left() - 1, layout.card.center().y()))
               && testing_support::isAccent(shot.pixelColor(layout.card.center().x(), layout.card.top() - 1));
    };
    list->setCurrentIndex(m_model.index(0));

    list->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(ringed(0));
    // Without this the list would already have the focus, and setting it again would not bring a
    // new focus event with the new reason.
    list->clearFocus();
    list->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ringed(0));
    EXPECT_FALSE(ringed(1));
    list->clearFocus();
    // The row is still current here, so losing the focus alone has to remove the ring.
    EXPECT_FALSE(ringed(0));
}

} // namespace
