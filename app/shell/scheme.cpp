// The `app` URI scheme: app://localhost/<path> serves the embedded front end,
// decompressed, with its MIME type. Nothing else is reachable through it.
#include "app/shell/asset_server.h"
#include "app/shell/navigation.h"
#include "app/shell/shell_runtime.h"

namespace app::shell {

namespace {

// Ends the request with an error in the G_IO_ERROR domain carrying `code` and `text`; the GError
// is freed here once the request has been finished with it.
void refuse(WebKitURISchemeRequest* request, int code, const std::string& text) {
    GError* error = g_error_new_literal(G_IO_ERROR, code, text.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// Runs for each app: request. `data` is the Runtime given at registration, so that Runtime must
// stay alive while the scheme can be called. URIs that fail is_app_uri never reach the assets.
void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& rt = *static_cast<DesktopShell::Runtime*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (!uri || !is_app_uri(uri)) {
        refuse(request, G_IO_ERROR_NOT_FOUND, std::string("Not found: ") + (uri ? uri : ""));
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A request with no path asks for the root, "/".
    auto asset = serve_asset(rt.context->assets, path ? path : "/");
    if (!asset) {
        // Only a 404 status becomes NOT_FOUND; any other asset error is reported as FAILED, with
        // the asset server's own text.
        refuse(request, asset.error().status == 404 ? G_IO_ERROR_NOT_FOUND : G_IO_ERROR_FAILED, asset.error().text);
        return;
    }
    // The body moves to the heap so the GBytes can point at it. The free function deletes the
    // string when the last reference to the bytes goes, which can be after this handler returns.
    auto* body = new std::string(std::move(asset->body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer d) { delete static_cast<std::string*>(d); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : asset->headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // These unrefs drop only the references this handler took when it created the response, the
    // stream and the bytes.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

void register_app_scheme(DesktopShell::Runtime& rt) {
    const std::string scheme(kAppScheme);
    // No destroy notify is given, so nothing frees `rt` when the context drops the scheme.
    webkit_web_context_register_uri_scheme(rt.web_context, scheme.c_str(), on_app_request, &rt, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(rt.web_context);
    // Secure: the clipboard and crypto APIs need a secure context.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    // CORS-enabled: module scripts are fetched in CORS mode.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace app::shell
