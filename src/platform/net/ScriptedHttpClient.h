#pragma once
// A web client for tests: records every request the game makes and lets the test answer each
// one. Like a real client it delivers answers only from inside Poll().
#include <memory>
#include <string>
#include <vector>

#include "platform/net/HttpClient.h"

namespace zv {

class ScriptedHttpClient : public HttpClient {
 public:
  struct Sent {
    std::string method;  // "GET" or "POST"
    std::string url;
    FormFields form;       // POST only, in the order sent
    bool texture = false;  // a GET of an image
    std::shared_ptr<WebRequest> request;
  };

  std::shared_ptr<WebRequest> Get(const std::string& url) override;
  std::shared_ptr<WebRequest> GetTexture(const std::string& url) override;
  std::shared_ptr<WebRequest> PostForm(const std::string& url, const FormFields& fields) override;
  Reachability InternetReachability() const override { return reachability; }
  void Poll() override;

  // Every request so far, oldest first.
  const std::vector<Sent>& Requests() const { return sent_; }
  // The newest request; the test fails loudly (std::out_of_range) when there is none.
  const Sent& Last() const { return sent_.at(sent_.size() - 1); }
  // Requests neither answered nor finished yet.
  std::vector<size_t> Pending() const;
  void Clear() { sent_.clear(); }

  // Answers for request `index` of Requests(), delivered at the next Poll unless the request has
  // been released by then. Answering twice keeps the later answer.
  void Succeed(size_t index, std::string body, long code = 200);
  void SucceedTexture(size_t index, std::shared_ptr<Texture> texture, long code = 200);
  void Fail(size_t index, WebResult result, std::string error, long code = 0);

  Reachability reachability = Reachability::ReachableViaLocalAreaNetwork;

 private:
  struct Answer {
    std::shared_ptr<WebRequest> request;
    WebResult result;
    long code;
    std::string body;
    std::string error;
    std::shared_ptr<Texture> texture;
  };
  std::shared_ptr<WebRequest> Record(std::string method, const std::string& url, FormFields form,
                                     bool texture);
  void Queue(size_t index, Answer a);

  std::vector<Sent> sent_;
  std::vector<Answer> answers_;
};

}  // namespace zv
