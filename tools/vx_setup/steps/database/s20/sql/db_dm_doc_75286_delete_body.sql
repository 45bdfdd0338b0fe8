if exists (select * from deleted where IsNull(ACCEPTED, 0) = 1)
begin
  select @ERRNO = 50002, @ERRMSG = 'Attemp to delete of accepted document.'
  select @ERRPARENT = @ERRMSG
  goto error
end
if exists (select * from deleted where IsNull(VERIFIED, 0) = 1)
begin
  select @ERRNO = 50002, @ERRMSG = 'Attemp to delete of verified document.'
  select @ERRPARENT = @ERRMSG
  goto error
end
