#pragma once

#include <QString>

// The one HTTP POST of every tracking-server request and of the cloud login.
// Never throws: a non-empty error text is the only sign of failure, and the
// HTTP status is not looked at. aRequestHoldsSecret keeps a body that carries a
// password or client secret out of the error text (and so out of every log).
QString PostJSON(const QString &aURL, const QString &aRequest, QString &aError,
                 bool aWholeRequestInError = false, const QString &aUser = QString(),
                 const QString &aPassword = QString(), const QString &aContentType = QString(),
                 bool aRequestHoldsSecret = false);
