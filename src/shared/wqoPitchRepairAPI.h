#pragma once

#include <QString>

class TnukEnhancedOAuth2Authenticator;
class TnukPitchRepairEvents;
class TnukPitchRepairHeatmap;
class TnukPitchRepairLiveStreams;

// The cloud pitch-repair API: live streams (matches), and the damage events
// and heatmap of one part of a match. Holds only its two base addresses; the
// Fetch steps may run on any thread, the reading steps (Get..., Read...) belong
// on the thread that owns the target.
class TwqoDigitalPitchRepairAPI
{
public:
    // Base addresses from the settings.
    TwqoDigitalPitchRepairAPI();
    TwqoDigitalPitchRepairAPI(const QString &aBaseURLLiveStreams,
                              const QString &aBaseURLDigitalPitchRepair);

    QString BaseURLLiveStreams() const { return FBaseURLLiveStreams; }
    QString BaseURLDigitalPitchRepair() const { return FBaseURLDigitalPitchRepair; }

    // Addresses of the three calls. The data set id is percent-encoded as one
    // path segment, so no id can move the request (and its token) elsewhere;
    // an id that is empty, "." or ".." gives an empty address.
    QString EventsURL(const QString &aDataSetID, int aPartID) const;
    QString HeatmapURL(const QString &aDataSetID, int aPartID) const;
    QString LiveStreamsURL() const;

    // Fetch steps: the reply text, or "" and an error text.
    QString FetchEvents(TnukEnhancedOAuth2Authenticator *anAuth2, const QString &aDataSetID,
                        int aPartID, QString &aErrorMessage) const;
    QString FetchHeatmap(TnukEnhancedOAuth2Authenticator *anAuth2, const QString &aDataSetID,
                         int aPartID, QString &aErrorMessage) const;
    // aStatus, when given, takes the reply's HTTP status (0 without a reply).
    QString FetchLiveStreams(TnukEnhancedOAuth2Authenticator *anAuth2, QString &aErrorMessage,
                             int *aStatus = nullptr) const;

    // Reading steps: -1 with the error text in the target's LastError when the
    // fetch failed, else the target's ParseJSON result.
    static int ReadEvents(const QString &aReply, const QString &anError,
                          TnukPitchRepairEvents *aPitchRepairEvents);
    static int ReadHeatmap(const QString &aReply, const QString &anError,
                           TnukPitchRepairHeatmap *aPitchRepairHeatmap);
    static int ReadLiveStreams(const QString &aReply, const QString &anError,
                               TnukPitchRepairLiveStreams *aLiveStream);

    // Fetch and read in one go.
    int GetEvents(TnukEnhancedOAuth2Authenticator *anAuth2, const QString &aDataSetID, int aPartID,
                  TnukPitchRepairEvents *aPitchRepairEvents) const;
    int GetHeatmap(TnukEnhancedOAuth2Authenticator *anAuth2, const QString &aDataSetID, int aPartID,
                   TnukPitchRepairHeatmap *aPitchRepairHeatmap) const;
    int GetLiveStreams(TnukEnhancedOAuth2Authenticator *anAuth2,
                       TnukPitchRepairLiveStreams *aLiveStream) const;

private:
    QString pitchRepairURL(const QString &aBase, const QString &aDataSetID, const char *aKind,
                           int aPartID) const;
    QString fetch(TnukEnhancedOAuth2Authenticator *anAuth2, const QString &anURL,
                  QString &aErrorMessage, int *aStatus = nullptr) const;

    QString FBaseURLLiveStreams;
    QString FBaseURLDigitalPitchRepair;
};
