if exists (select * from deleted R
               inner join DM_DOC D on D.DM_DOC_ID = R.DM_DOC_ID
              where IsNull(D.ACCEPTED, 0) = 1
                and D.DM_DOC_TYPE_ID <> 8)
begin
  select @ERRNO = 50002, @ERRMSG = 'Attemp to modify of accepted document (Delete detail position).'
  select @ERRPARENT = @ERRMSG
  goto error
end
if exists (select * from deleted R
               inner join DM_DOC D on D.DM_DOC_ID = R.DM_DOC_ID
              where IsNull(D.VERIFIED, 0) = 1
                and D.DM_DOC_TYPE_ID <> 8)
begin
  select @ERRNO = 50002, @ERRMSG = 'Attemp to modify of verified document (Delete detail position).'
  select @ERRPARENT = @ERRMSG
  goto error
end
