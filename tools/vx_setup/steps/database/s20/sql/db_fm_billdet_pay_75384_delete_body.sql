
/* A payment share of an invoice is not deleted */
if exists (select * from deleted where IsNull(deleted.FM_INVOICE_ID, 0) <> 0)
begin
  select @ERRNO = 50002, @ERRMSG = 'Cannot DELETE FM_BILLDET_PAY because FM_INVOICE exists.'
  select @ERRPARENT = @ERRMSG
  goto error
end
