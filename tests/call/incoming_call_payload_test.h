/*
 * Declares the Qt Test slots for incoming call payloads; each `_data` slot supplies the rows of
 * its namesake.
 */
#pragma once

#include <QObject>

class IncomingCallPayloadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void normalisation_data();
    void normalisation();
    void keysKeepTheirPlace();
    void readers_data();
    void readers();
    void stableId_data();
    void stableId();
    void parameters();
    void onlyAValidPayloadReachesTheDisplay();
};
