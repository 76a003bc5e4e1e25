/*
 * Forms the addresses of a pitch-repair web service, fetches them with authorised GET requests and
 * passes the reply text to parser objects. Each call goes in two steps. A Fetch step builds the
 * address and sends it through TnukRestClient::SendHTTPGet with an OAuth2 authenticator. A static
 * Read step then records the error text on the target and runs its ParseJSON. The Get methods
 * chain both steps, and the only state is two base addresses, read from the tablet settings or
 * passed in.
 */
#include "wqoPitchRepairAPI.h"

#include "nukEnhancedOAuth2Authenticator.h"
#include "nukPitchRepair.h"
#include "nukRestClient.h"
#include "nukTabletConfig.h"

TwqoDigitalPitchRepairAPI::TwqoDigitalPitchRepairAPI()
{
    // Paths are appended to these bases with no separator, so each base needs its own trailing
    // '/'.
    const auto *options = TabletConfig()->DigitalPitchRepairOptions();
    FBaseURLLiveStreams = options->BaseURLLiveStreams();
    FBaseURLDigitalPitchRepair = options->BaseURLDigitalPitchRepair();
}

TwqoDigitalPitchRepairAPI::TwqoDigitalPitchRepairAPI(const QString &aBaseURLLiveStreams,
                                                     const QString &aBaseURLDigitalPitchRepair)
    : FBaseURLLiveStreams(aBaseURLLiveStreams)
    , FBaseURLDigitalPitchRepair(aBaseURLDigitalPitchRepair)
{}

QString TwqoDigitalPitchRepairAPI::pitchRepairURL(const QString &aBase, const QString &aDataSetID,
                                                  const char *aKind, int aPartID) const
{
    // "." and ".." stay unchanged by percent-encoding but still climb a level.
    if (aDataSetID.isEmpty() || aDataSetID == QLatin1String(".")
        || aDataSetID == QLatin1String(".."))
        return QString();
    // Example: id '42', kind 'heatmap' and part 3 give the base followed by
    // 'api/v1/pitchrepair/42/heatmap/3'.
    return aBase + QStringLiteral("api/v1/pitchrepair/") + URLEncodeFormValue(aDataSetID)
           + QLatin1Char('/') + QLatin1String(aKind) + QLatin1Char('/') + QString::number(aPartID);
}

QString TwqoDigitalPitchRepairAPI::EventsURL(const QString &aDataSetID, int aPartID) const
{
    // The events come from the performance API, not from the pitch-repair API.
    return pitchRepairURL(FBaseURLLiveStreams, aDataSetID, "events", aPartID);
}

QString TwqoDigitalPitchRepairAPI::HeatmapURL(const QString &aDataSetID, int aPartID) const
{
    return pitchRepairURL(FBaseURLDigitalPitchRepair, aDataSetID, "heatmap", aPartID);
}

QString TwqoDigitalPitchRepairAPI::LiveStreamsURL() const
{
    // Takes no id, so this address is never empty and fetch always sends it.
    return FBaseURLLiveStreams + QStringLiteral("api/v1/LiveStreams");
}

QString TwqoDigitalPitchRepairAPI::fetch(TnukEnhancedOAuth2Authenticator *anAuth2,
                                         const QString &anURL, QString &aErrorMessage,
                                         int *aStatus) const
{
    // Cleared first, so a refused address reports no reply.
    if (aStatus)
        *aStatus = 0;
    // An empty address means pitchRepairURL refused the id; no request is sent, and the caller
    // gets an error text as if the fetch had failed.
    if (anURL.isEmpty()) {
        aErrorMessage = QStringLiteral("Error on request: \r\nthe data set id is not usable");
        return QString();
    }
    return TnukRestClient::SendHTTPGet(anAuth2, anURL, aErrorMessage, aStatus);
}

QString TwqoDigitalPitchRepairAPI::FetchEvents(TnukEnhancedOAuth2Authenticator *anAuth2,
                                               const QString &aDataSetID, int aPartID,
                                               QString &aErrorMessage) const
{
    // Passes no status pointer, so fetch leaves any status alone.
    return fetch(anAuth2, EventsURL(aDataSetID, aPartID), aErrorMessage);
}

QString TwqoDigitalPitchRepairAPI::FetchHeatmap(TnukEnhancedOAuth2Authenticator *anAuth2,
                                                const QString &aDataSetID, int aPartID,
                                                QString &aErrorMessage) const
{
    return fetch(anAuth2, HeatmapURL(aDataSetID, aPartID), aErrorMessage);
}

QString TwqoDigitalPitchRepairAPI::FetchLiveStreams(TnukEnhancedOAuth2Authenticator *anAuth2,
                                                    QString &aErrorMessage, int *aStatus) const
{
    return fetch(anAuth2, LiveStreamsURL(), aErrorMessage, aStatus);
}

// The error text is passed to the target even when it is empty, unlike in ReadLiveStreams, which
// passes it only on failure. The target is dereferenced without a check, so it must not be null.
int TwqoDigitalPitchRepairAPI::ReadEvents(const QString &aReply, const QString &anError,
                                          TnukPitchRepairEvents *aPitchRepairEvents)
{
    aPitchRepairEvents->SetLastError(anError);
    if (!anError.isEmpty())
        return -1;
    return aPitchRepairEvents->ParseJSON(aReply);
}

int TwqoDigitalPitchRepairAPI::ReadHeatmap(const QString &aReply, const QString &anError,
                                           TnukPitchRepairHeatmap *aPitchRepairHeatmap)
{
    aPitchRepairHeatmap->SetLastError(anError);
    if (!anError.isEmpty())
        return -1;
    return aPitchRepairHeatmap->ParseJSON(aReply);
}

int TwqoDigitalPitchRepairAPI::ReadLiveStreams(const QString &aReply, const QString &anError,
                                               TnukPitchRepairLiveStreams *aLiveStream)
{
    // On success the target's last error is not touched.
    if (!anError.isEmpty()) {
        aLiveStream->SetLastError(anError);
        return -1;
    }
    return aLiveStream->ParseJSON(aReply);
}

int TwqoDigitalPitchRepairAPI::GetEvents(TnukEnhancedOAuth2Authenticator *anAuth2,
                                         const QString &aDataSetID, int aPartID,
                                         TnukPitchRepairEvents *aPitchRepairEvents) const
{
    // Starts empty, so the reply is parsed unless the fetch wrote an error text.
    QString error;
    const QString reply = FetchEvents(anAuth2, aDataSetID, aPartID, error);
    return ReadEvents(reply, error, aPitchRepairEvents);
}

int TwqoDigitalPitchRepairAPI::GetHeatmap(TnukEnhancedOAuth2Authenticator *anAuth2,
                                          const QString &aDataSetID, int aPartID,
                                          TnukPitchRepairHeatmap *aPitchRepairHeatmap) const
{
    QString error;
    const QString reply = FetchHeatmap(anAuth2, aDataSetID, aPartID, error);
    return ReadHeatmap(reply, error, aPitchRepairHeatmap);
}

int TwqoDigitalPitchRepairAPI::GetLiveStreams(TnukEnhancedOAuth2Authenticator *anAuth2,
                                              TnukPitchRepairLiveStreams *aLiveStream) const
{
    QString error;
    // FetchLiveStreams is called without a status pointer, so the HTTP status is not available to
    // this caller.
    const QString reply = FetchLiveStreams(anAuth2, error);
    return ReadLiveStreams(reply, error, aLiveStream);
}
