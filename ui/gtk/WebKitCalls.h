/*
 * Each macro is object-like and expands to a parenthesized member of WebKitLibrary::calls(), so a
 * call written with WebKit's name calls the function pointer kept under that name. WebKit's own
 * macros that expand to such a call go the same way. The macros must come after WebKit's headers:
 * seen before them, WebKit's declarations of these same names would be rewritten into expressions
 * and fail to compile. A name defined here stays so for the rest of the including file. The two
 * casts at the end replace WebKit's inline casts and take the instance type from the loaded
 * library.
 */
#pragma once
// The window's web engine calls WebKit through the functions found in the loaded library: after this
// header, a call of webkit_web_view_new(...) (or of any function of VD_WEBKIT_FUNCTIONS, also where
// WebKit's own macros such as WEBKIT_TYPE_WEB_VIEW call it) goes through WebKitLibrary::calls(). Only
// the engine's own sources (WebKitEngine, WebKitContext, WebKitViewPool, WebKitPageScheme) include it,
// after <webkit/webkit.h>, and call WebKit only once the library has loaded (WebKitLibrary::functions()
// or loaded() answered).

#include "ui/gtk/WebKitFunctions.h"
#include "ui/gtk/WebKitLibrary.h"

// These are JavaScriptCore's value calls: the engine tests a script's result for undefined and
// null before turning it into text, and turns each script message into text; jsc_value_to_string
// returns a string the caller frees with g_free.
#define jsc_value_is_null (::ui::gtk::WebKitLibrary::calls().jsc_value_is_null)
#define jsc_value_is_undefined (::ui::gtk::WebKitLibrary::calls().jsc_value_is_undefined)
#define jsc_value_to_string (::ui::gtk::WebKitLibrary::calls().jsc_value_to_string)
// The libsoup header calls build headers that, among these calls, only
// webkit_uri_scheme_response_set_http_headers takes.
#define soup_message_headers_append (::ui::gtk::WebKitLibrary::calls().soup_message_headers_append)
#define soup_message_headers_new (::ui::gtk::WebKitLibrary::calls().soup_message_headers_new)
#define soup_message_headers_set_content_type \
  (::ui::gtk::WebKitLibrary::calls().soup_message_headers_set_content_type)
// A list from webkit_settings_get_all_features is walked with get_length and get, and released
// with webkit_feature_list_unref, so each step of that walk needs its entry here.
#define webkit_feature_get_identifier (::ui::gtk::WebKitLibrary::calls().webkit_feature_get_identifier)
#define webkit_feature_list_get (::ui::gtk::WebKitLibrary::calls().webkit_feature_list_get)
#define webkit_feature_list_get_length (::ui::gtk::WebKitLibrary::calls().webkit_feature_list_get_length)
#define webkit_feature_list_unref (::ui::gtk::WebKitLibrary::calls().webkit_feature_list_unref)
// onDecidePolicy reaches the navigation's type, request and user gesture through these, after the
// decision cast below.
#define webkit_navigation_action_get_navigation_type \
  (::ui::gtk::WebKitLibrary::calls().webkit_navigation_action_get_navigation_type)
#define webkit_navigation_action_get_request \
  (::ui::gtk::WebKitLibrary::calls().webkit_navigation_action_get_request)
#define webkit_navigation_action_is_user_gesture \
  (::ui::gtk::WebKitLibrary::calls().webkit_navigation_action_is_user_gesture)
#define webkit_navigation_policy_decision_get_navigation_action \
  (::ui::gtk::WebKitLibrary::calls().webkit_navigation_policy_decision_get_navigation_action)
#define webkit_navigation_policy_decision_get_type \
  (::ui::gtk::WebKitLibrary::calls().webkit_navigation_policy_decision_get_type)
// WebKit's WEBKIT_NETWORK_ERROR macro calls this function, so the g_error_matches test of a
// cancelled load goes through the table too.
#define webkit_network_error_quark (::ui::gtk::WebKitLibrary::calls().webkit_network_error_quark)
#define webkit_network_session_new (::ui::gtk::WebKitLibrary::calls().webkit_network_session_new)
// A policy decision is answered with use or ignore; onDecidePolicy holds a reference on the
// decision around its answer.
#define webkit_policy_decision_ignore (::ui::gtk::WebKitLibrary::calls().webkit_policy_decision_ignore)
#define webkit_policy_decision_use (::ui::gtk::WebKitLibrary::calls().webkit_policy_decision_use)
#define webkit_security_manager_register_uri_scheme_as_secure \
  (::ui::gtk::WebKitLibrary::calls().webkit_security_manager_register_uri_scheme_as_secure)
#define webkit_settings_get_all_features (::ui::gtk::WebKitLibrary::calls().webkit_settings_get_all_features)
#define webkit_settings_set_allow_file_access_from_file_urls \
  (::ui::gtk::WebKitLibrary::calls().webkit_settings_set_allow_file_access_from_file_urls)
#define webkit_settings_set_allow_universal_access_from_file_urls \
  (::ui::gtk::WebKitLibrary::calls().webkit_settings_set_allow_universal_access_from_file_urls)
#define webkit_settings_set_default_charset \
  (::ui::gtk::WebKitLibrary::calls().webkit_settings_set_default_charset)
#define webkit_settings_set_enable_developer_extras \
  (::ui::gtk::WebKitLibrary::calls().webkit_settings_set_enable_developer_extras)
#define webkit_settings_set_enable_page_cache \
  (::ui::gtk::WebKitLibrary::calls().webkit_settings_set_enable_page_cache)
#define webkit_settings_set_feature_enabled \
  (::ui::gtk::WebKitLibrary::calls().webkit_settings_set_feature_enabled)
#define webkit_settings_set_javascript_can_open_windows_automatically \
  (::ui::gtk::WebKitLibrary::calls().webkit_settings_set_javascript_can_open_windows_automatically)
// The request's address can come back null; onDecidePolicy passes an empty string then.
#define webkit_uri_request_get_uri (::ui::gtk::WebKitLibrary::calls().webkit_uri_request_get_uri)
// A scheme request is finished with either a response or an error.
#define webkit_uri_scheme_request_finish_error \
  (::ui::gtk::WebKitLibrary::calls().webkit_uri_scheme_request_finish_error)
#define webkit_uri_scheme_request_finish_with_response \
  (::ui::gtk::WebKitLibrary::calls().webkit_uri_scheme_request_finish_with_response)
#define webkit_uri_scheme_request_get_uri \
  (::ui::gtk::WebKitLibrary::calls().webkit_uri_scheme_request_get_uri)
#define webkit_uri_scheme_request_get_web_view \
  (::ui::gtk::WebKitLibrary::calls().webkit_uri_scheme_request_get_web_view)
#define webkit_uri_scheme_response_new (::ui::gtk::WebKitLibrary::calls().webkit_uri_scheme_response_new)
#define webkit_uri_scheme_response_set_content_type \
  (::ui::gtk::WebKitLibrary::calls().webkit_uri_scheme_response_set_content_type)
#define webkit_uri_scheme_response_set_http_headers \
  (::ui::gtk::WebKitLibrary::calls().webkit_uri_scheme_response_set_http_headers)
#define webkit_uri_scheme_response_set_status \
  (::ui::gtk::WebKitLibrary::calls().webkit_uri_scheme_response_set_status)
// The user content manager of a page view carries the scripts and the message handlers;
// script-message-received signals are connected on it by handler name.
#define webkit_user_content_manager_add_script \
  (::ui::gtk::WebKitLibrary::calls().webkit_user_content_manager_add_script)
#define webkit_user_content_manager_new (::ui::gtk::WebKitLibrary::calls().webkit_user_content_manager_new)
#define webkit_user_content_manager_register_script_message_handler \
  (::ui::gtk::WebKitLibrary::calls().webkit_user_content_manager_register_script_message_handler)
#define webkit_user_script_new (::ui::gtk::WebKitLibrary::calls().webkit_user_script_new)
#define webkit_user_script_unref (::ui::gtk::WebKitLibrary::calls().webkit_user_script_unref)
// The default web context belongs to WebKit: WebKitContext keeps the pointer and never releases
// it.
#define webkit_web_context_get_default (::ui::gtk::WebKitLibrary::calls().webkit_web_context_get_default)
#define webkit_web_context_get_security_manager \
  (::ui::gtk::WebKitLibrary::calls().webkit_web_context_get_security_manager)
#define webkit_web_context_register_uri_scheme \
  (::ui::gtk::WebKitLibrary::calls().webkit_web_context_register_uri_scheme)
#define webkit_web_context_set_cache_model \
  (::ui::gtk::WebKitLibrary::calls().webkit_web_context_set_cache_model)
// The evaluation is asynchronous: its callback, in the engine's code, calls the finish function,
// which goes through the table as well.
#define webkit_web_view_evaluate_javascript \
  (::ui::gtk::WebKitLibrary::calls().webkit_web_view_evaluate_javascript)
#define webkit_web_view_evaluate_javascript_finish \
  (::ui::gtk::WebKitLibrary::calls().webkit_web_view_evaluate_javascript_finish)
#define webkit_web_view_get_settings (::ui::gtk::WebKitLibrary::calls().webkit_web_view_get_settings)
// WEBKIT_TYPE_WEB_VIEW expands to this call, and VD_WEBKIT_WEB_VIEW below uses it directly.
#define webkit_web_view_get_type (::ui::gtk::WebKitLibrary::calls().webkit_web_view_get_type)
#define webkit_web_view_get_uri (::ui::gtk::WebKitLibrary::calls().webkit_web_view_get_uri)
#define webkit_web_view_is_loading (::ui::gtk::WebKitLibrary::calls().webkit_web_view_is_loading)
#define webkit_web_view_get_user_content_manager \
  (::ui::gtk::WebKitLibrary::calls().webkit_web_view_get_user_content_manager)
// loadHTML hands its page to load_bytes with a MIME type, a charset and a base address.
#define webkit_web_view_load_bytes (::ui::gtk::WebKitLibrary::calls().webkit_web_view_load_bytes)
#define webkit_web_view_load_html (::ui::gtk::WebKitLibrary::calls().webkit_web_view_load_html)
#define webkit_web_view_load_uri (::ui::gtk::WebKitLibrary::calls().webkit_web_view_load_uri)
#define webkit_web_view_set_background_color \
  (::ui::gtk::WebKitLibrary::calls().webkit_web_view_set_background_color)
#define webkit_web_view_set_zoom_level (::ui::gtk::WebKitLibrary::calls().webkit_web_view_set_zoom_level)
#define webkit_web_view_stop_loading (::ui::gtk::WebKitLibrary::calls().webkit_web_view_stop_loading)

// WebKit's own cast functions (WEBKIT_WEB_VIEW() and the like) are inline functions of its headers that
// call the library directly: the engine casts with these instead.
#define VD_WEBKIT_WEB_VIEW(object) \
  G_TYPE_CHECK_INSTANCE_CAST((object), webkit_web_view_get_type(), WebKitWebView)
// G_TYPE_CHECK_INSTANCE_CAST checks the instance against the loaded library's type where GLib's
// cast checks are on, and only converts the pointer where they are off.
#define VD_WEBKIT_NAVIGATION_POLICY_DECISION(object)                                 \
  G_TYPE_CHECK_INSTANCE_CAST((object), webkit_navigation_policy_decision_get_type(), \
                             WebKitNavigationPolicyDecision)
