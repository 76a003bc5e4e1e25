#pragma once

// Signs the user "coach" (password "pw") in at the fake cloud service's token
// endpoint directly, as client "VelotraAPI", so that a test can hand the
// tokens the fake issued to the client under test.

#include "nukFakeCloudService.h"
#include "nukHttpClient.h"

// aClientSecret is already form-encoded.
inline THttpReply RequestCoachTokens(const TnukFakeCloudService &aFake,
                                     const QByteArray &aClientSecret)
{
    THttpRequest req;
    req.url = aFake.identityBaseURL() + "connect/token";
    req.headers.append({QByteArrayLiteral("Content-Type"),
                        QByteArrayLiteral("application/x-www-form-urlencoded")});
    req.body = "grant_type=password&username=coach&password=pw&client_id=VelotraAPI"
               "&client_secret="
               + aClientSecret + "&scope=api performance";
    return HttpExchange(req);
}
