trigger tD_DEPT on DEPT for DELETE as
begin
declare  @errno   int,
         @numrows int,
         @errmsg  varchar(255),
         @errchild  varchar(255),
         @errparent  varchar(255)
set @numrows = @@rowcount
if @numrows = 0 or dbo.TriggersEnabled() = 0
  return
update PERSON
set PERSON.DEPT_ID = NULL
from deleted, PERSON
where deleted.DEPT_ID = PERSON.DEPT_ID
  and PERSON.DEPT_ID is not null 

Declare @EXTERNAL_USER_ID int
select @EXTERNAL_USER_ID = USER_ID From KRN_SYS_SESSIONS with (nolock)
where SESSION_ID = @@SPID
insert KRN_SYS_DELETE_TRACE(TABLE_NAME, REC_ID, KRN_GUID, EXTERNAL_USER_ID, KRN_CREATE_DATABASE_ID)
select 'DEPT', DEPT_ID, KRN_GUID, @EXTERNAL_USER_ID, KRN_CREATE_DATABASE_ID
from deleted

insert into KRN_SYS_TRACE(TABLE_NAME,REC_ID,ACTION, KRN_GUID, EXTERNAL_USER_ID)
select 'DEPT', DEPT_ID, 'D', KRN_GUID, 
  (select top 1 USER_ID from KRN_SYS_SESSIONS with (nolock) where SESSION_ID = @@SPID)
from deleted

return

usererror:
  raiserror (100000, 16, 1, @errmsg)
  rollback transaction
  return

error:
  raiserror (@errno, 16, 1, @errparent, @errchild)
  rollback transaction
end
