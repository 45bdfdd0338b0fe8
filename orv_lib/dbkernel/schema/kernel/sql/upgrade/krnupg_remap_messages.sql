exec sp_addmessage @msgnum = 50001, @severity = 16, @msgtext = N'%s', @lang = 'us_english', @replace = 'replace'
go
exec sp_addmessage @msgnum = 50002, @severity = 16, @msgtext = N'%s', @lang = 'us_english', @replace = 'replace'
go
exec sp_addmessage @msgnum = 51001, @severity = 16, @msgtext = N'Cannot INSERT %s because %s does not exist.', @lang = 'us_english', @replace = 'replace'
go
exec sp_addmessage @msgnum = 51002, @severity = 16, @msgtext = N'Cannot DELETE %s because %s exists.', @lang = 'us_english', @replace = 'replace'
go
