#pragma once
// ui::gtk::WebKitFunctions: the functions of WebKitGTK (and of the JavaScriptCore and libsoup libraries
// it brings) that the window's web engine calls, as pointers found in the library once it is loaded
// (ui/gtk/WebKitLibrary.h). The application does not link WebKit: its hundred-odd libraries would be
// loaded and relocated before main() on every start, the window's first frame waiting for a web engine
// it does not use yet.
//
// One list, VD_WEBKIT_FUNCTIONS, names them all: the table below has a member of each, typed from
// WebKit's own declaration, and ui/gtk/WebKitCalls.h sends each call of the engine through its member.
// A function the engine calls that is missing from either fails the build (an undefined reference, or
// no such member).

#include <webkit/webkit.h>

#define VD_WEBKIT_FUNCTIONS(X)                                     \
  X(jsc_value_is_null)                                             \
  X(jsc_value_is_undefined)                                        \
  X(jsc_value_to_string)                                           \
  X(soup_message_headers_append)                                   \
  X(soup_message_headers_new)                                      \
  X(soup_message_headers_set_content_type)                         \
  X(webkit_feature_get_identifier)                                 \
  X(webkit_feature_list_get)                                       \
  X(webkit_feature_list_get_length)                                \
  X(webkit_feature_list_unref)                                     \
  X(webkit_navigation_action_get_navigation_type)                  \
  X(webkit_navigation_action_get_request)                          \
  X(webkit_navigation_action_is_user_gesture)                      \
  X(webkit_navigation_policy_decision_get_navigation_action)       \
  X(webkit_navigation_policy_decision_get_type)                    \
  X(webkit_network_error_quark)                                    \
  X(webkit_network_session_new)                                    \
  X(webkit_policy_decision_ignore)                                 \
  X(webkit_policy_decision_use)                                    \
  X(webkit_security_manager_register_uri_scheme_as_secure)         \
  X(webkit_settings_get_all_features)                              \
  X(webkit_settings_set_allow_file_access_from_file_urls)          \
  X(webkit_settings_set_allow_universal_access_from_file_urls)     \
  X(webkit_settings_set_default_charset)                           \
  X(webkit_settings_set_enable_developer_extras)                   \
  X(webkit_settings_set_enable_page_cache)                         \
  X(webkit_settings_set_feature_enabled)                           \
  X(webkit_settings_set_javascript_can_open_windows_automatically) \
  X(webkit_uri_request_get_uri)                                    \
  X(webkit_uri_scheme_request_finish_error)                        \
  X(webkit_uri_scheme_request_finish_with_response)                \
  X(webkit_uri_scheme_request_get_uri)                             \
  X(webkit_uri_scheme_request_get_web_view)                        \
  X(webkit_uri_scheme_response_new)                                \
  X(webkit_uri_scheme_response_set_content_type)                   \
  X(webkit_uri_scheme_response_set_http_headers)                   \
  X(webkit_uri_scheme_response_set_status)                         \
  X(webkit_user_content_manager_add_script)                        \
  X(webkit_user_content_manager_new)                               \
  X(webkit_user_content_manager_register_script_message_handler)   \
  X(webkit_user_script_new)                                        \
  X(webkit_user_script_unref)                                      \
  X(webkit_web_context_get_default)                                \
  X(webkit_web_context_get_security_manager)                       \
  X(webkit_web_context_register_uri_scheme)                        \
  X(webkit_web_context_set_cache_model)                            \
  X(webkit_web_view_evaluate_javascript)                           \
  X(webkit_web_view_evaluate_javascript_finish)                    \
  X(webkit_web_view_get_settings)                                  \
  X(webkit_web_view_get_type)                                      \
  X(webkit_web_view_get_uri)                                       \
  X(webkit_web_view_get_user_content_manager)                      \
  X(webkit_web_view_is_loading)                                    \
  X(webkit_web_view_load_bytes)                                    \
  X(webkit_web_view_load_html)                                     \
  X(webkit_web_view_load_uri)                                      \
  X(webkit_web_view_set_background_color)                          \
  X(webkit_web_view_set_zoom_level)                                \
  X(webkit_web_view_stop_loading)

namespace ui::gtk {

struct WebKitFunctions {
#define VD_WEBKIT_MEMBER(name) decltype(&::name) name = nullptr;
  VD_WEBKIT_FUNCTIONS(VD_WEBKIT_MEMBER)
#undef VD_WEBKIT_MEMBER
};

}  // namespace ui::gtk
