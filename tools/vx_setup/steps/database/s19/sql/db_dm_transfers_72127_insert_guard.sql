if exists (select * from inserted R
               inner join DM_DOC D on D.DM_DOC_ID = R.DM_DOC_ID
              where IsNull(D.ACCEPTED, 0) = 1
                and D.DM_DOC_TYPE_ID <> 8)
begin
  select @ERRNO = 50002, @ERRMSG = 'Attemp to modify of accepted document (Add detail position).'
  select @ERRCHILD = @ERRMSG
  goto error
end
