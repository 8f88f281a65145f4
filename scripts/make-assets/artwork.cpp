/*
 * Builds looping Lottie animations in code, either from an emoji's file name and category or from
 * a sticker pack and number. A figure function such as face, animal or gift adds coloured shapes
 * to a Drawing from back to front, and single wraps them in one layer that carries a whole-figure
 * motion. The choices follow from words in the name, from remainders of the number and from a hash
 * of the name, not from random numbers, so the same input gives the same picture. The figures are
 * placed with literal coordinates around (256, 256), and the has() tests match parts of names, so
 * the order of the branches matters.
 */
#include "artwork.h"

#include "lottie_builder.h"

#include <QJsonArray>
#include <QList>
#include <QtMath>

#include <algorithm>

namespace artwork {

namespace {

using lottie::Key;

// The figures also use the literal 256 for the middle, which agrees with this point only while
// kCanvas is 512.
const QPointF kCentre(kCanvas / 2.0, kCanvas / 2.0);

// Shapes collected bottom first; the format lists them top first.
class Drawing {
public:
    // The ellipse takes full width and height, hence twice the radius.
    void circle(QPointF c, double r, const QColor& color) {
        add({lottie::ellipse(c, 2 * r, 2 * r), lottie::fill(color)});
    }
    void oval(QPointF c, double w, double h, const QColor& color) {
        add({lottie::ellipse(c, w, h), lottie::fill(color)});
    }
    // The stroke is centred on the radius: a radius of 52 with a width of 30 covers the band from
    // 37 to 67.
    void ring(QPointF c, double r, const QColor& color, double width) {
        add({lottie::ellipse(c, 2 * r, 2 * r), lottie::stroke(color, width)});
    }
    void box(QPointF c, double w, double h, double round, const QColor& color) {
        add({lottie::rect(c, w, h, round), lottie::fill(color)});
    }
    void shape(const QList<QPointF>& points, bool smooth, const QColor& color) {
        add({lottie::path(points, true, smooth), lottie::fill(color)});
    }
    void line(const QList<QPointF>& points, bool smooth, const QColor& color, double width) {
        add({lottie::path(points, false, smooth), lottie::stroke(color, width)});
    }
    // A group whose own transform moves on its own (a blinking eye, a waving hand).
    void moving(const Drawing& inner, const lottie::Transform& transform) {
        // The inner drawing becomes a single item here, so its parts keep their own order and move
        // together, on top of what was added before.
        m_items.append(lottie::group(inner.shapes(), transform));
    }

    QJsonArray shapes() const {
        QJsonArray top;
        // Walks backwards so that the shape added last comes first and is painted on top. The
        // index is signed, so an empty drawing starts at -1 and gives an empty array.
        for (qsizetype i = m_items.size() - 1; i >= 0; --i)
            top.append(m_items[i]);
        return top;
    }

private:
    // Each shape gets its own group, because a Lottie fill or stroke paints the paths in its group
    // and would otherwise colour its neighbours too.
    void add(const QJsonArray& items) { m_items.append(lottie::group(items)); }
    QList<QJsonObject> m_items;
};

// FNV-1a over UTF-16 units, with multiplication wrapping at 32 bits. Unlike qHash it takes no seed
// that could differ between runs. Changing it would change colours and motions of the finished
// artwork.
quint32 stableHash(const QString& text) {
    quint32 hash = 2166136261u;
    for (QChar c : text) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return hash;
}

// Samples a heart-shaped curve at 24 points, 15 degrees apart. The raw curve is 32 units wide and
// reaches 17 units below its centre, so dividing by 34 makes size roughly the width. y is
// subtracted because the canvas grows downwards. With a size of 380, the first point is the notch,
// about 56 above the centre, and the thirteenth is the lower tip, 190 below it.
QList<QPointF> heart(QPointF c, double size) {
    QList<QPointF> points;
    for (int i = 0; i < 24; ++i) {
        const double t = 2 * M_PI * i / 24;
        const double x = 16 * std::pow(std::sin(t), 3);
        const double y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
        points.append(QPointF(c.x() + x * size / 34, c.y() - y * size / 34));
    }
    return points;
}

// Alternates between the outer and inner radius, so five tips take ten points, 36 degrees apart.
// The default turn of -90 degrees puts the first tip straight up, as y grows downwards. An inner
// radius close to the outer one gives a nearly round patch.
QList<QPointF> star(QPointF c, double outer, double inner, int tips = 5, double turn = -90) {
    QList<QPointF> points;
    for (int i = 0; i < 2 * tips; ++i) {
        const double angle = qDegreesToRadians(turn + 180.0 * i / tips);
        const double r = i % 2 == 0 ? outer : inner;
        points.append(QPointF(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle)));
    }
    return points;
}

// Whole-figure motions over one loop of kFrames.
enum class Motion { bounce, pulse, wobble, spin, floating, shake };

// Anchor and position both start at the centre, so scaling and turning happen about the middle of
// the canvas. The first and last keys of each track match, or are a full turn apart, so the loop
// has no jump. The seed sets the strength in five steps from 1.0 to 1.4; spin and shake do not use
// it.
lottie::Transform motion(Motion kind, quint32 seed) {
    lottie::Transform t;
    t.anchor = lottie::still({kCentre.x(), kCentre.y()});
    t.position = lottie::still({kCentre.x(), kCentre.y()});
    const double amount = 1.0 + (seed % 5) * 0.1;
    const double f = kFrames;
    switch (kind) {
        case Motion::bounce:
            // The figure rests 10 below the centre, peaks at 30 % of the loop, lands at 60 % and
            // then waits. At a strength of 1.4 the peak is at y = 210.
            t.position = lottie::keyed({{0, {256, 266}},
                                        {f * 0.3, {256, 266 - 40 * amount}},
                                        {f * 0.6, {256, 266}},
                                        {f, {256, 266}}});
            // Squashed on the ground at 0 and 60 %, stretched while rising at 15 % and undistorted
            // at the peak, in step with the position keys above.
            t.scale = lottie::keyed({{0, {106, 94}},
                                     {f * 0.15, {96, 104}},
                                     {f * 0.3, {100, 100}},
                                     {f * 0.6, {106, 94}},
                                     {f * 0.75, {100, 100}},
                                     {f, {106, 94}}});
            break;
        case Motion::pulse:
            // Two beats, the second half as strong: at a strength of 1.0 the scale reaches 112 and
            // then 106 percent.
            t.scale = lottie::keyed({{0, {100, 100}},
                                     {f * 0.25, {100 + 12 * amount, 100 + 12 * amount}},
                                     {f * 0.5, {100, 100}},
                                     {f * 0.75, {100 + 6 * amount, 100 + 6 * amount}},
                                     {f, {100, 100}}});
            break;
        case Motion::wobble:
            t.rotation =
                lottie::keyed({{0, {0}}, {f * 0.25, {-9 * amount}}, {f * 0.75, {9 * amount}}, {f, {0}}});
            break;
        case Motion::spin:
            t.rotation = lottie::keyed({{0, {0}}, {f, {360}}});
            break;
        case Motion::floating:
            // Rises and sinks once in the loop while the tilt swings from -3 to 3 degrees and
            // back, so both turn round at the halfway key.
            t.position =
                lottie::keyed({{0, {256, 256}}, {f * 0.5, {256, 256 - 22 * amount}}, {f, {256, 256}}});
            t.rotation = lottie::keyed({{0, {-3}}, {f * 0.5, {3}}, {f, {-3}}});
            break;
        case Motion::shake:
            // The shaking fills the first half of the loop; the figure is still for the second.
            t.rotation = lottie::keyed({{0, {0}},
                                        {f * 0.1, {-6}},
                                        {f * 0.2, {6}},
                                        {f * 0.3, {-6}},
                                        {f * 0.4, {6}},
                                        {f * 0.5, {0}},
                                        {f, {0}}});
            break;
    }
    return t;
}

// The motion belongs to the layer, so it adds to the movement of groups inside the drawing, such
// as blinking eyes.
QJsonObject single(const QString& name, const Drawing& drawing, Motion kind, quint32 seed) {
    const QJsonArray layers{lottie::shapeLayer(1, name, drawing.shapes(), motion(kind, seed), kFrames)};
    return lottie::animation(name, kCanvas, kFrameRate, kFrames, layers);
}

// Matches parts of names: "kiss" also finds "kissing_closed". Where one exact name is meant, the
// callers compare with == instead.
bool has(const QString& name, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&name](const char* word) { return name.contains(QLatin1String(word)); });
}

// A blinking pair of round eyes.
void roundEyes(Drawing& d, double y, double gap, double size, const QColor& color) {
    // gap is the distance from the middle line x = 256 to one eye, so 70 puts the eyes at 186 and
    // 326.
    Drawing eyes;
    eyes.oval(QPointF(256 - gap, y), size, size * 1.3, color);
    eyes.oval(QPointF(256 + gap, y), size, size * 1.3, color);
    lottie::Transform blink;
    // Anchored on the eye line, so the eyes close where they are; scaled from another point they
    // would also slide up or down.
    blink.anchor = lottie::still({256, y});
    blink.position = lottie::still({256, y});
    const double f = kFrames;
    // Open for the first 80 % of the loop, pressed to a tenth of their height at 85 % and open
    // again at 90 %. The width does not change.
    blink.scale = lottie::keyed({{0, {100, 100}},
                                 {f * 0.8, {100, 100}},
                                 {f * 0.85, {100, 10}},
                                 {f * 0.9, {100, 100}},
                                 {f, {100, 100}}});
    d.moving(eyes, blink);
}

// Draws from back to front: halo or horns, head, eyes, cheeks, mouth, then extras such as tears.
// The eyes and the mouth each take the first branch that fits, while the extras are separate tests
// that can add up.
void face(Drawing& d, const QString& name) {
    QColor skin(0xFFC83D);
    if (has(name, {"angry", "triumph"}))
        skin = QColor(0xF2553C);
    else if (name == u"devil")
        skin = QColor(0x9B59D0);
    else if (name == u"hot")
        skin = QColor(0xFF7043);
    else if (name == u"cold")
        skin = QColor(0x7CC6F2);
    else if (name == u"vomit")
        skin = QColor(0x9CCC65);
    const QColor ink(0x4A3426);
    // Halo and horns are added before the head, so the head covers their lower ends.
    if (name == u"angel")
        d.ring(QPointF(256, 78), 90, QColor(0xFFE082), 18);
    if (name == u"devil") {
        d.shape({{150, 150}, {120, 60}, {200, 120}}, false, QColor(0x6A1B9A));
        d.shape({{362, 150}, {392, 60}, {312, 120}}, false, QColor(0x6A1B9A));
    }
    d.circle(kCentre, 200, skin.darker(115));
    // Smaller than the disc behind it and moved up by 6, which leaves a darker rim: 2 wide at the
    // top and 14 at the bottom, like a shadow from above.
    d.circle(QPointF(256, 250), 192, skin);
    // Eyes.
    if (name == u"heart_eyes") {
        d.shape(heart(QPointF(186, 210), 80), true, QColor(0xE53935));
        d.shape(heart(QPointF(326, 210), 80), true, QColor(0xE53935));
    } else if (name == u"star_eyes") {
        d.shape(star(QPointF(186, 210), 48, 20), false, QColor(0xFFB300).darker(110));
        d.shape(star(QPointF(326, 210), 48, 20), false, QColor(0xFFB300).darker(110));
    } else if (name == u"sunglasses") {
        d.box(QPointF(186, 210), 110, 70, 24, QColor(0x212121));
        d.box(QPointF(326, 210), 110, 70, 24, QColor(0x212121));
        d.line({{130, 200}, {382, 200}}, false, QColor(0x212121), 12);
    } else if (has(name, {"wink"})) {
        d.oval(QPointF(186, 210), 36, 48, ink);
        d.line({{296, 214}, {326, 198}, {356, 214}}, true, ink, 14);
    } else if (has(name, {"joy", "laughing", "smiling", "blush", "relieved", "pensive", "sleep",
                          "kissing_closed", "tired", "weary", "grimacing", "hug"})) {
        // Closed eyes, as arcs that rise 24 above their ends. These do not blink, unlike the round
        // eyes in the last branch.
        d.line({{156, 214}, {186, 190}, {216, 214}}, true, ink, 14);
        d.line({{296, 214}, {326, 190}, {356, 214}}, true, ink, 14);
    } else {
        roundEyes(d, 206, 70, 38, ink);
    }
    if (has(name, {"blush", "flushed", "kiss", "hug"})) {
        d.oval(QPointF(150, 280), 60, 34, QColor(0xFF8A80));
        d.oval(QPointF(362, 280), 60, 34, QColor(0xFF8A80));
    }
    // Mouth.
    if (has(name, {"joy", "laughing", "grimacing", "scream", "surprised", "astonished", "hot", "cold",
                   "anguished", "fearful", "weary", "tired", "loudly", "exploding", "vomit"})) {
        // These words must also be in the list above, or the choice is not reached. Open mouths
        // are tested before frowns, so a name with both "loudly" and "crying" gets an open mouth
        // here and still gets its tears below.
        const bool round = has(name, {"surprised", "astonished", "scream", "fearful", "cold", "anguished"});
        if (round)
            d.oval(QPointF(256, 330), 90, 110, ink);
        else
            d.shape({{166, 300}, {346, 300}, {256, 380}}, true, ink);
        // A band of teeth laid over the top of the open mouth.
        if (name == u"grimacing")
            d.box(QPointF(256, 320), 150, 22, 8, Qt::white);
    } else if (has(name, {"kiss"})) {
        d.ring(QPointF(256, 330), 22, ink, 12);
    } else if (has(name, {"unamused", "confused", "thinking", "shush", "sleeping", "sleepy", "pensive",
                          "flushed", "triumph", "confounded"})) {
        d.line({{206, 336}, {306, 330}}, false, ink, 14);
    } else if (has(name, {"disappointed", "worried", "crying", "frowning", "angry", "sweat"})) {
        d.line({{186, 356}, {256, 320}, {326, 356}}, true, ink, 14);
    } else {
        d.line({{176, 310}, {256, 362}, {336, 310}}, true, ink, 14);
    }
    // The extras come last because they have to lie over the mouth and the face.
    if (has(name, {"stuck_out", "wink_tongue", "yum"}))
        d.oval(QPointF(272, 366), 56, 70, QColor(0xF06292));
    if (has(name, {"joy", "crying"})) {
        d.oval(QPointF(142, 262), 34, 56, QColor(0x4FC3F7));
        d.oval(QPointF(370, 262), 34, 56, QColor(0x4FC3F7));
    }
    if (name == u"sweat")
        d.oval(QPointF(380, 150), 40, 60, QColor(0x4FC3F7));
    if (name == u"shush")
        d.box(QPointF(256, 340), 30, 110, 14, skin.darker(125));
    if (name == u"thinking")
        d.box(QPointF(300, 400), 120, 50, 24, skin.darker(120));
    if (name == u"exploding_head")
        d.shape(star(QPointF(256, 70), 110, 60, 8), false, QColor(0xFF7043));
}

// The first entry whose key occurs in the name wins, so "hatching_chick" takes the colour of
// "chick". A new key that is part of a longer one belongs after it. Names without an entry get a
// neutral brown-grey. fromRgb ignores the alpha byte, so these six-digit values come out opaque.
QColor animalColor(const QString& name) {
    static const QList<std::pair<const char*, quint32>> colors = {
        {"dog", 0xC8874B},    {"cat", 0xFFB74D},       {"pig", 0xF8A5C2},     {"monkey", 0xA1765A},
        {"rabbit", 0xECEFF1}, {"tiger", 0xFFA726},     {"frog", 0x8BC34A},    {"bird", 0x4FC3F7},
        {"chick", 0xFFE14D},  {"butterfly", 0xBA68C8}, {"bee", 0xFFCA28},     {"turtle", 0x66BB6A},
        {"snake", 0x9CCC65},  {"dragon", 0x43A047},    {"octopus", 0xF06292}, {"dolphin", 0x64B5F6},
        {"whale", 0x42A5F5},  {"fish", 0xFF8A65},      {"unicorn", 0xF3E5F5},
    };
    for (const auto& [key, rgb] : colors) {
        if (name.contains(QLatin1String(key)))
            return QColor::fromRgb(rgb);
    }
    return QColor(0xBCAAA4);
}

// Ears, horn or wings go in first and lie behind the rest. After that the figure is either a whole
// body seen from the side or above, which returns early, or a head with a muzzle, nose or beak.
void animal(Drawing& d, const QString& name) {
    const QColor fur = animalColor(name);
    const QColor dark = fur.darker(140);
    const QColor ink(0x37474F);
    if (has(name, {"rabbit"})) {
        d.oval(QPointF(196, 110), 70, 190, dark);
        d.oval(QPointF(316, 110), 70, 190, dark);
    } else if (has(name, {"cat", "tiger", "fox"})) {
        d.shape({{120, 200}, {150, 70}, {230, 150}}, false, dark);
        d.shape({{392, 200}, {362, 70}, {282, 150}}, false, dark);
    } else if (has(name, {"dog", "monkey", "pig"})) {
        d.oval(QPointF(110, 230), 110, 170, dark);
        d.oval(QPointF(402, 230), 110, 170, dark);
    } else if (name == u"unicorn") {
        d.shape({{236, 110}, {256, 0}, {276, 110}}, false, QColor(0xFFD54F));
    } else if (name == u"butterfly") {
        d.oval(QPointF(150, 200), 200, 240, fur);
        d.oval(QPointF(362, 200), 200, 240, fur);
        d.oval(QPointF(170, 360), 140, 150, fur.lighter(115));
        d.oval(QPointF(342, 360), 140, 150, fur.lighter(115));
    }
    const bool body =
        has(name, {"fish", "whale", "dolphin", "turtle", "snake", "bee", "butterfly", "octopus"});
    // Whole-body animals share one wide oval and differ by what is laid on it; the return keeps
    // the round head and nose from being drawn over them.
    if (body) {
        d.oval(kCentre, 360, 280, fur);
        if (has(name, {"fish", "whale", "dolphin"}))
            d.shape({{420, 256}, {500, 180}, {500, 330}}, false, fur.darker(115));
        if (name == u"bee") {
            d.box(QPointF(220, 256), 40, 270, 10, QColor(0x3E2723));
            d.box(QPointF(300, 256), 40, 250, 10, QColor(0x3E2723));
        }
        if (name == u"turtle")
            d.oval(QPointF(256, 236), 260, 180, QColor(0x2E7D32));
        roundEyes(d, 220, 70, 30, ink);
        return;
    }
    d.circle(QPointF(256, 270), 180, fur);
    if (has(name, {"pig", "monkey", "dog"}))
        d.oval(QPointF(256, 330), 160, 110, fur.lighter(125));
    // This exact name gets dark patches in place of eyes, so nothing blinks; other monkeys keep
    // their round eyes.
    if (name == u"monkey_face") {
        d.oval(QPointF(190, 236), 120, 70, dark);
        d.oval(QPointF(322, 236), 120, 70, dark);
    } else {
        roundEyes(d, 236, 66, 34, ink);
    }
    if (has(name, {"chick", "bird"}))
        d.shape({{226, 300}, {286, 300}, {256, 350}}, false, QColor(0xFF8F00));
    else
        d.oval(QPointF(256, 320), 44, 30, ink);
    // The upper edge zigzags between y = 300 and y = 340 as a broken shell. It is added last, so
    // it hides the lower part of the head.
    if (name == u"hatching_chick")
        d.shape({{80, 330},
                 {140, 300},
                 {200, 340},
                 {256, 300},
                 {312, 340},
                 {372, 300},
                 {432, 330},
                 {432, 470},
                 {80, 470}},
                false, QColor(0xFFF8E1));
}

// The first word found decides, and names without one of these words, such as "broken_heart", are
// red.
QColor heartColor(const QString& name) {
    if (name.contains(u"orange"))
        return QColor(0xFF9800);
    if (name.contains(u"yellow"))
        return QColor(0xFFD600);
    if (name.contains(u"green"))
        return QColor(0x43A047);
    if (name.contains(u"blue"))
        return QColor(0x1E88E5);
    if (name.contains(u"purple"))
        return QColor(0x8E24AA);
    if (name.contains(u"sparkling"))
        return QColor(0xF06292);
    return QColor(0xE53935);
}

// Hands: a fist or an open palm with the fingers the gesture shows, turned as it points.
lottie::Transform turned(double degrees) {
    // A fixed turn about the centre of the canvas, without keys; the visible movement comes from
    // the layer's motion.
    lottie::Transform t;
    t.anchor = lottie::still({kCentre.x(), kCentre.y()});
    t.position = lottie::still({kCentre.x(), kCentre.y()});
    t.rotation = lottie::still(degrees);
    return t;
}

void fist(Drawing& d, const QColor& skin) {
    d.box(QPointF(256, 310), 210, 190, 70, skin);
    // Three creases at x = 196, 256 and 316 divide the box into four fingers.
    for (int i = 0; i < 3; ++i)
        d.line({{196.0 + i * 60, 240}, {196.0 + i * 60, 280}}, false, skin.darker(130), 10);
}

// Gestures are drawn upright in a drawing of their own and turned as a whole at the end, so one
// set of coordinates serves several directions.
void hand(Drawing& d, const QString& name) {
    const QColor skin(0xFFCC80);
    const QColor shade = skin.darker(115);
    // Not a hand, so it goes straight into the outer drawing and returns before the turning. The
    // pupils sit 20 to the right and 20 down, which makes the eyes glance aside.
    if (name == u"eyes") {
        for (double x : {170.0, 342.0}) {
            d.oval(QPointF(x, 256), 150, 210, QColor(0xFAFAFA));
            d.oval(QPointF(x + 20, 276), 70, 90, QColor(0x263238));
        }
        return;
    }
    Drawing gesture;
    double turn = 0;
    if (has(name, {"thumbs"})) {
        // A fist with the thumb up beside it; turned over for "down".
        fist(gesture, skin);
        gesture.box(QPointF(176, 170), 66, 150, 33, shade);
        // The half turn is about the canvas centre, so a thumb at (176, 170) ends up at (336,
        // 342), below the fist.
        turn = name.contains(u"down") ? 180 : 0;
    } else if (has(name, {"point"})) {
        fist(gesture, skin);
        gesture.box(QPointF(186, 150), 56, 170, 28, shade);  // the index finger, at the side
        // The finger is drawn pointing up and positive angles turn clockwise, so 90 points right
        // and 270 left. A name without a direction stays pointing up.
        turn = name.contains(u"right") ? 90 : name.contains(u"down") ? 180 : name.contains(u"left") ? 270 : 0;
    } else if (name == u"v_sign") {
        fist(gesture, skin);
        gesture.shape({{190, 230}, {140, 90}, {186, 74}, {236, 220}}, true, shade);
        gesture.shape({{262, 220}, {300, 74}, {346, 88}, {314, 232}}, true, shade);
    } else if (name == u"love_you" || name == u"call_me") {
        fist(gesture, skin);
        gesture.box(QPointF(336, 170), 50, 150, 25, shade);                          // little finger
        gesture.shape({{150, 300}, {70, 250}, {90, 210}, {170, 250}}, true, shade);  // thumb
        // The two gestures share the fist, little finger and thumb; this finger and the tilt below
        // are what tell them apart.
        if (name == u"love_you")
            gesture.box(QPointF(176, 150), 54, 170, 27, shade);  // index finger
        turn = name == u"call_me" ? -25 : 0;
    } else if (name == u"ok") {
        gesture.box(QPointF(286, 320), 190, 170, 60, skin);
        // Three raised fingers, 52 apart, beside the ring that stands for the closed thumb and
        // forefinger.
        for (int i = 0; i < 3; ++i)
            gesture.box(QPointF(250 + i * 52, 170), 46, 160, 23, skin);
        gesture.ring(QPointF(160, 250), 52, shade, 30);
    } else if (has(name, {"fist", "muscle"})) {
        fist(gesture, skin);
        if (name == u"muscle")
            gesture.oval(QPointF(256, 450), 300, 90, shade);
    } else {
        // An open palm: wave, clap, pray, raised hands.
        gesture.box(QPointF(256, 310), 200, 190, 60, skin);
        // Fingers 44 wide at steps of 50 leave gaps of 6, and the four together stay within the
        // palm's width of 200.
        for (int i = 0; i < 4; ++i)
            gesture.box(QPointF(181 + i * 50, 165), 44, 150, 22, skin);
        gesture.shape({{150, 330}, {70, 260}, {100, 230}, {180, 290}}, true, skin);
        if (has(name, {"clap", "pray", "raised_hands"}))
            gesture.box(QPointF(256, 430), 240, 44, 22, shade);
        turn = name == u"wave" ? -15 : 0;
    }
    d.moving(gesture, turned(turn));
}

// Takes the first group that fits and returns from it. Hearts come first, so a name with "heart"
// in it does not reach the later groups. The names that match nothing get the badge at the end.
void symbol(Drawing& d, const QString& name, quint32 seed) {
    // The seed picks the hue while saturation and brightness are fixed, so the colour is lively
    // for each name. It is used for the small party stars and the badge.
    const QColor base = QColor::fromHsv(int(seed % 360), 170, 235);
    if (name.contains(u"heart")) {
        const QColor color = heartColor(name);
        if (name == u"broken_heart") {
            // The two halves have the same jagged inner edge, the right one moved 14 to the right,
            // which leaves an even crack between them.
            d.shape({{256, 130},
                     {226, 200},
                     {276, 260},
                     {236, 330},
                     {256, 430},
                     {100, 300},
                     {60, 180},
                     {150, 110}},
                    false, color);
            d.shape({{270, 130},
                     {240, 200},
                     {290, 260},
                     {250, 330},
                     {270, 430},
                     {420, 300},
                     {460, 180},
                     {370, 110}},
                    false, color.darker(115));
            return;
        }
        d.shape(heart(QPointF(256, 270), 380), true, color);
        d.oval(QPointF(176, 200), 60, 40, color.lighter(140));
        if (name == u"sparkling_heart") {
            d.shape(star(QPointF(420, 110), 50, 16, 4), false, QColor(0xFFF176));
            d.shape(star(QPointF(100, 400), 40, 12, 4), false, QColor(0xFFF176));
        }
        return;
    }
    if (has(name, {"sparkles", "party", "tada", "trophy"})) {
        // The exact name is taken out first; the other words in this group share the picture of
        // three stars.
        if (name == u"trophy") {
            d.box(QPointF(256, 430), 180, 40, 10, QColor(0x8D6E63));
            d.box(QPointF(256, 380), 40, 80, 10, QColor(0xFFB300));
            d.shape({{146, 120}, {366, 120}, {336, 300}, {176, 300}}, true, QColor(0xFFC107));
            return;
        }
        d.shape(star(kCentre, 200, 80), false, QColor(0xFFD54F));
        d.shape(star(QPointF(120, 110), 60, 22, 4), false, base);
        d.shape(star(QPointF(400, 420), 60, 22, 4), false, base.lighter(120));
        return;
    }
    if (has(name, {"lightning"})) {
        d.shape({{300, 40}, {140, 290}, {250, 290}, {200, 470}, {380, 210}, {270, 210}}, false,
                QColor(0xFFD600));
        return;
    }
    if (has(name, {"fire", "rocket"})) {
        d.shape({{256, 40}, {380, 250}, {360, 400}, {256, 470}, {152, 400}, {132, 250}}, true,
                QColor(0xFF7043));
        d.shape({{256, 200}, {320, 330}, {256, 450}, {192, 330}}, true, QColor(0xFFCA28));
        // The hull is laid over the flames and ends at y = 350, so they show beneath it down to
        // 470.
        if (name == u"rocket")
            d.box(QPointF(256, 220), 120, 260, 60, QColor(0xECEFF1));
        return;
    }
    if (has(name, {"ghost", "skull", "poop"})) {
        const QColor body = name == u"poop" ? QColor(0x8D6E63) : QColor(0xF5F5F5);
        // One outline serves the whole group: a domed top and a hem that zigzags between y = 420
        // and y = 460. Smoothing rounds it, except for "poop", which keeps straight edges.
        d.shape({{120, 460},
                 {120, 220},
                 {256, 70},
                 {392, 220},
                 {392, 460},
                 {340, 420},
                 {300, 460},
                 {256, 420},
                 {212, 460},
                 {172, 420}},
                name != u"poop", body);
        roundEyes(d, 240, 60, 50, QColor(0x263238));
        return;
    }
    if (has(name, {"rainbow"})) {
        const quint32 bands[] = {0xE53935, 0xFB8C00, 0xFDD835, 0x43A047, 0x1E88E5, 0x8E24AA};
        // Each arc starts 24 further in and peaks 24 lower than the one before, which equals the
        // stroke width, so the bands touch: the first peaks at y = 120, the sixth at y = 240.
        for (int i = 0; i < 6; ++i)
            d.line({{60.0 + i * 24, 400}, {256, 120.0 + i * 24}, {452.0 - i * 24, 400}}, true,
                   QColor::fromRgb(bands[i]), 24);
        return;
    }
    if (has(name, {"snowflake"})) {
        // Three lines through the centre, 60 degrees apart, make six arms.
        for (int i = 0; i < 3; ++i) {
            const double a = qDegreesToRadians(60.0 * i);
            d.line({{256 - 190 * std::cos(a), 256 - 190 * std::sin(a)},
                    {256 + 190 * std::cos(a), 256 + 190 * std::sin(a)}},
                   false, QColor(0x81D4FA), 30);
        }
        return;
    }
    if (has(name, {"rose", "four_leaf"})) {
        const QColor petal = name == u"rose" ? QColor(0xD81B60) : QColor(0x43A047);
        d.line({{256, 470}, {256, 280}}, false, QColor(0x388E3C), 20);
        // Four petals on the diagonals. Their radius of 80 is larger than their distance of 70
        // from the middle, so they overlap there and leave no hole; they also cover the top of the
        // stem.
        for (int i = 0; i < 4; ++i) {
            const double a = qDegreesToRadians(45.0 + 90.0 * i);
            d.circle(QPointF(256 + 70 * std::cos(a), 220 + 70 * std::sin(a)), 80, petal);
        }
        return;
    }
    if (has(name, {"soccer", "tennis"})) {
        const QColor ball = name == u"soccer" ? QColor(0xFAFAFA) : QColor(0xD4E157);
        d.circle(kCentre, 200, ball);
        if (name == u"soccer")
            d.shape(star(kCentre, 70, 60), false, QColor(0x212121));
        else
            d.line({{110, 140}, {256, 256}, {110, 380}}, true, Qt::white, 16);
        return;
    }
    if (name == u"dice") {
        d.box(kCentre, 340, 340, 60, QColor(0xFAFAFA));
        for (QPointF p : {QPointF(176, 176), QPointF(256, 256), QPointF(336, 336)})
            d.circle(p, 30, QColor(0xE53935));
        return;
    }
    if (has(name, {"coffee", "ramen", "wine"})) {
        const QColor drink = name == u"wine"     ? QColor(0x880E4F)
                             : name == u"coffee" ? QColor(0x6D4C41)
                                                 : QColor(0xFFB74D);
        // The glass has its own shape and returns; coffee and ramen share the bowl below and
        // differ only in the colour of the drink.
        if (name == u"wine") {
            d.line({{256, 300}, {256, 440}}, false, QColor(0xB0BEC5), 16);
            d.box(QPointF(256, 450), 140, 20, 10, QColor(0xB0BEC5));
            d.shape({{160, 100}, {352, 100}, {330, 260}, {256, 310}, {182, 260}}, true, drink);
            return;
        }
        d.shape({{100, 230}, {412, 230}, {370, 430}, {142, 430}}, true, QColor(0xECEFF1));
        // As wide as the bowl's rim, 312 from x = 100 to x = 412, so the drink fills it from edge
        // to edge.
        d.oval(QPointF(256, 236), 312, 60, drink);
        for (int i = 0; i < 3; ++i)
            d.line({{196.0 + i * 60, 190}, {176.0 + i * 60, 140}, {206.0 + i * 60, 90}}, true,
                   QColor(0xB0BEC5), 12);
        return;
    }
    if (name == u"hundred") {
        d.line({{90, 150}, {130, 120}, {130, 330}}, false, QColor(0xE53935), 30);
        d.ring(QPointF(240, 225), 75, QColor(0xE53935), 30);
        d.ring(QPointF(390, 225), 75, QColor(0xE53935), 30);
        d.line({{80, 390}, {430, 370}}, true, QColor(0xE53935), 24);
        return;
    }
    // Anything else: a bright badge with a star.
    d.circle(kCentre, 200, base);
    d.shape(star(kCentre, 120, 50), false, base.lighter(150));
}

// The rules run from special to general: a fish floats because its word is tested before the
// wobble for animals, and "heart_eyes" pulses like the hearts. For the rest the seed chooses: 7 %
// 3 is 1, which gives a pulse, and motion() takes its strength from the same seed, here 1.2.
Motion motionFor(const QString& name, const QString& category, quint32 seed) {
    if (has(name, {"angry", "triumph", "vomit", "cold", "scream", "fearful"}))
        return Motion::shake;
    if (has(name, {"sleep", "relieved", "pensive", "ghost", "fish", "whale", "dolphin", "butterfly"}))
        return Motion::floating;
    if (has(name, {"heart", "hundred", "fire", "trophy"}))
        return Motion::pulse;
    if (has(name, {"soccer", "tennis", "dice", "snowflake"}))
        return Motion::spin;
    if (category == u"gestures" || category == u"animals")
        return Motion::wobble;
    const Motion choices[] = {Motion::bounce, Motion::pulse, Motion::wobble};
    return choices[seed % 3];
}

void dinosaur(Drawing& d, int number) {
    // The hue stays within 105 to 144, so the figure is green for each number. Number 7 gives 49 %
    // 40 = 9 and so hue 114. As 7 and 40 share no factor, the hues repeat only after 40 numbers.
    const QColor green = QColor::fromHsv(105 + (number * 7) % 40, 150, 200);
    const QColor belly = green.lighter(140);
    for (int i = 0; i < 4; ++i)
        d.shape({{170.0 + i * 50, 190.0 - i * 10},
                 {195.0 + i * 50, 120.0 - i * 10},
                 {220.0 + i * 50, 190.0 - i * 10}},
                false, green.darker(130));
    d.shape({{90, 380}, {20, 300}, {130, 330}}, false, green);  // tail
    d.oval(QPointF(230, 330), 300, 240, green);
    d.oval(QPointF(240, 360), 170, 140, belly);
    d.circle(QPointF(360, 200), 100, green);
    roundEyes(d, 180, 30, 26, QColor(0x212121));
    d.line({{330, 250}, {370, 265}, {410, 245}}, true, QColor(0x1B5E20), 10);
    d.box(QPointF(180, 450), 60, 70, 24, green.darker(110));
    d.box(QPointF(290, 450), 60, 70, 24, green.darker(110));
    // Of three numbers in a row, one gets a heart, one a star and one neither.
    if (number % 3 == 0)
        d.shape(heart(QPointF(440, 90), 80), true, QColor(0xE53935));
    if (number % 3 == 1)
        d.shape(star(QPointF(80, 100), 50, 20), false, QColor(0xFFD54F));
}

void duck(Drawing& d, int number) {
    // The hue runs from 48 to 59, shades of yellow, and repeats after 12 numbers.
    const QColor yellow = QColor::fromHsv(48 + (number * 5) % 12, 200, 255);
    d.oval(QPointF(240, 350), 330, 220, yellow);
    d.oval(QPointF(200, 340), 150, 90, yellow.darker(110));  // wing
    d.circle(QPointF(320, 190), 110, yellow);
    d.shape({{400, 200}, {480, 215}, {400, 240}}, true, QColor(0xFF8F00));
    roundEyes(d, 170, 24, 26, QColor(0x212121));
    // Multiples of four wear a cap, whose hue moves by 40 with each number: 4 gives 160. Even
    // numbers in between sit on water, and odd ones have no extra.
    if (number % 4 == 0)
        d.box(QPointF(320, 80), 150, 40, 16, QColor::fromHsv((number * 40) % 360, 180, 220));  // a cap
    if (number % 4 == 2)
        d.oval(QPointF(256, 470), 420, 50, QColor(0x4FC3F7));  // water
}

void gift(Drawing& d, int number) {
    const QColor paper = QColor::fromHsv((number * 37) % 360, 170, 230);
    // Half the colour circle away from the paper, so the ribbon stands out: number 10 gives paper
    // hue 10 and ribbon hue 190.
    const QColor ribbon = QColor::fromHsv((number * 37 + 180) % 360, 140, 250);
    d.box(QPointF(256, 340), 300, 220, 18, paper);
    d.box(QPointF(256, 340), 50, 220, 4, ribbon);
    // The lid and its bow are collected apart from the box so that they can jump together while
    // the box stays put.
    Drawing lid;
    lid.box(QPointF(256, 210), 340, 70, 16, paper.darker(110));
    lid.box(QPointF(256, 210), 54, 70, 4, ribbon);
    lid.oval(QPointF(210, 150), 100, 60, ribbon);
    lid.oval(QPointF(302, 150), 100, 60, ribbon);
    lottie::Transform pop;
    // The middle of the lid, which is where it also rests, so it tilts in place rather than
    // swinging round the canvas centre.
    pop.anchor = lottie::still({256, 210});
    const double f = kFrames;
    // Shut until 40 % of the loop, highest at 55 % and shut again at 75 %. The remainder by three
    // sets the height of the jump to 40, 50 or 60.
    pop.position = lottie::keyed({{0, {256, 210}},
                                  {f * 0.4, {256, 210}},
                                  {f * 0.55, {256, 170.0 - (number % 3) * 10}},
                                  {f * 0.75, {256, 210}},
                                  {f, {256, 210}}});
    // Uses the same key times as the jump, so the lid is level whenever it sits on the box. Odd
    // numbers tip it one way, even ones the other.
    pop.rotation = lottie::keyed(
        {{0, {0}}, {f * 0.4, {0}}, {f * 0.55, {number % 2 ? 8.0 : -8.0}}, {f * 0.75, {0}}, {f, {0}}});
    d.moving(lid, pop);
    if (number % 2 == 0) {
        d.shape(star(QPointF(100, 100), 40, 14, 4), false, QColor(0xFFF59D));
        d.shape(star(QPointF(420, 120), 30, 10, 4), false, QColor(0xFFF59D));
    }
}

}  // namespace

// The file name must end in a five-character extension, since that many characters are cut off
// without a check. The rest of the name drives the drawing, the seed and the motion, so renaming a
// file can change its picture. A category other than the three named ones is drawn by symbol.
QJsonObject emojiAnimation(const QString& file, const QString& category) {
    QString name = file;
    name.chop(5);  // ".json"
    const quint32 seed = stableHash(name);
    Drawing d;
    if (category == u"faces")
        face(d, name);
    else if (category == u"animals")
        animal(d, name);
    else if (category == u"gestures")
        hand(d, name);
    else
        symbol(d, name, seed);
    return single(name, d, motionFor(name, category, seed), seed);
}

// A pack name that is not one of the two tested gets the gift figures. The kind of motion comes
// from the number, so neighbouring stickers move differently; the hash of the name affects only
// its strength.
QJsonObject stickerAnimation(const QString& pack, int number) {
    Drawing d;
    Motion kind = Motion::bounce;
    if (pack == u"cubigator") {
        dinosaur(d, number);
        kind = number % 2 ? Motion::bounce : Motion::wobble;
    } else if (pack == u"duck") {
        duck(d, number);
        kind = number % 3 == 0 ? Motion::floating : number % 3 == 1 ? Motion::wobble : Motion::bounce;
    } else {
        gift(d, number);
        kind = number % 2 ? Motion::pulse : Motion::shake;
    }
    // The number is padded to two digits, as in "duck_07". The seed is taken from this text, so a
    // change of format would also change how strongly the stickers move.
    const QString name = pack + QStringLiteral("_%1").arg(number, 2, 10, QLatin1Char('0'));
    return single(name, d, kind, stableHash(name));
}

}  // namespace artwork
