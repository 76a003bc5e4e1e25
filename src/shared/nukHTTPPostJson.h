#pragma once

#include <QString>

// The one HTTP POST of every tracking-server request and of the cloud login.
// Never throws: a non-empty error text is the only sign of failure, and the
// HTTP status is not looked at. Time-outs: 2500 ms to connect, 10000 ms without
// data. The reply is decoded by the charset its content type names (UTF-8 when
// none), falling back to UTF-7 when that fails and to Windows-1252 when both
// fail, so a reply always reads as text.
//
// The error text is "Error on Post: " + the request's first 25 characters +
// "..." + the message, or with aWholeRequestInError the whole request + CR LF
// + the message. aRequestHoldsSecret keeps a body that carries a password or
// client secret out of the error text (and so out of every log and the crash
// log): the text then names the URL (without user, query or fragment) in its
// place. Credentials are offered only over https or to a loopback address.
// Under a THttpCancelScope (nukHttpClient.h) the post ends, with an error,
// once the scope's flag is set.
QString PostJSON(const QString &aURL, const QString &aRequest, QString &aError,
                 bool aWholeRequestInError = false, const QString &aUser = QString(),
                 const QString &aPassword = QString(), const QString &aContentType = QString(),
                 bool aRequestHoldsSecret = false);
