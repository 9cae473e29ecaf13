/*
 * Stands in for a network by recording requests and finishing them with answers the caller
 * supplies. Each call appends to the sent list, and a request's position there is the index for
 * answering it. An answer waits in a second list until Poll delivers it, so a request stays in
 * progress between the two.
 */
#include "platform/net/ScriptedHttpClient.h"

#include <algorithm>

namespace zv {

std::shared_ptr<WebRequest> ScriptedHttpClient::Record(std::string method, const std::string& url,
                                                       FormFields form, bool texture) {
  auto r = std::make_shared<WebRequest>(url);
  sent_.push_back({std::move(method), url, std::move(form), texture, r});
  return r;
}

std::shared_ptr<WebRequest> ScriptedHttpClient::Get(const std::string& url) {
  return Record("GET", url, {}, false);
}

std::shared_ptr<WebRequest> ScriptedHttpClient::GetTexture(const std::string& url) {
  return Record("GET", url, {}, true);
}

std::shared_ptr<WebRequest> ScriptedHttpClient::PostForm(const std::string& url,
                                                         const FormFields& fields) {
  return Record("POST", url, fields, false);
}

// Lists what still needs an answer: a request whose answer is queued but not delivered is left
// out.
std::vector<size_t> ScriptedHttpClient::Pending() const {
  std::vector<size_t> out;
  for (size_t i = 0; i < sent_.size(); ++i) {
    auto& r = sent_[i].request;
    bool answered = std::any_of(answers_.begin(), answers_.end(),
                                [&](const Answer& a) { return a.request == r; });
    if (!r->IsDone() && !answered) out.push_back(i);
  }
  return out;
}

// A second answer before the next Poll replaces the first. An index out of range throws from at().
void ScriptedHttpClient::Queue(size_t index, Answer a) {
  a.request = sent_.at(index).request;
  answers_.erase(std::remove_if(answers_.begin(), answers_.end(),
                                [&](const Answer& x) { return x.request == a.request; }),
                 answers_.end());
  answers_.push_back(std::move(a));
}

void ScriptedHttpClient::Succeed(size_t index, std::string body, long code) {
  Queue(index, {nullptr, WebResult::Success, code, std::move(body), {}, nullptr});
}

void ScriptedHttpClient::SucceedTexture(size_t index, std::shared_ptr<Texture> texture, long code) {
  Queue(index, {nullptr, WebResult::Success, code, {}, {}, std::move(texture)});
}

void ScriptedHttpClient::Fail(size_t index, WebResult result, std::string error, long code) {
  Queue(index, {nullptr, result, code, {}, std::move(error), nullptr});
}

void ScriptedHttpClient::Poll() {
  // The list is emptied before delivery, so each answer is used once. Those for released or
  // finished requests are dropped.
  auto due = std::move(answers_);
  answers_.clear();
  for (auto& a : due) {
    if (a.request->Disposed() || a.request->IsDone()) continue;
    // The texture is set before Finish, so a request that reads as done already has its image.
    if (a.texture) a.request->SetTexture(std::move(a.texture));
    a.request->Finish(a.result, a.code, std::move(a.body), std::move(a.error));
  }
}

}  // namespace zv
