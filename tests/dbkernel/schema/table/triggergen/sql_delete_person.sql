trigger tD_PERSON on PERSON for DELETE as
begin
declare  @errno   int,
         @numrows int,
         @errmsg  varchar(255),
         @errchild  varchar(255),
         @errparent  varchar(255)
set @numrows = @@rowcount
if @numrows = 0 or dbo.TriggersEnabled() = 0
  return
if exists(
  select 1 from deleted D
    inner join DEPT Z with (nolock)
      on Z.DEPT_ID = D.DEPT_ID)
begin
  select @errno  = 51002, @errchild = 'DEPT', @errparent = 'PERSON'
  goto error
end

if exists(
  select 1 from deleted D
    inner join BILL Z with (nolock)
      on Z.PAYER_ID = D.PERSON_ID)
begin
  select @errno  = 51002, @errchild = 'BILL', @errparent = 'PERSON'
  goto error
end

update PASS
set PASS.PERSON_ID = NULL
from deleted, PASS
where deleted.PERSON_ID = PASS.PERSON_ID
  and PASS.PERSON_ID is not null 

delete CARD
from deleted, CARD
where deleted.PERSON_ID = CARD.OWNER_ID

delete VISIT
from deleted, VISIT
where deleted.PERSON_ID = VISIT.PERSON_ID

update NOTE
set NOTE.PERSON_ID = NULL
from deleted, NOTE
where deleted.PERSON_ID = NOTE.PERSON_ID
  and NOTE.PERSON_ID is not null 

Declare @EXTERNAL_USER_ID int
select @EXTERNAL_USER_ID = USER_ID From KRN_SYS_SESSIONS with (nolock)
where SESSION_ID = @@SPID
insert KRN_SYS_DELETE_TRACE(TABLE_NAME, REC_ID, KRN_GUID, EXTERNAL_USER_ID, KRN_CREATE_DATABASE_ID)
select 'PERSON', PERSON_ID, KRN_GUID, @EXTERNAL_USER_ID, KRN_CREATE_DATABASE_ID
from deleted

update REC_VERSION set VERSION_GUID = NEWID(),ISDELETED = 1
from REC_VERSION,deleted
where REC_VERSION.TABLE_NAME = 'PERSON' and  deleted.PERSON_ID = REC_VERSION.UNIREC_ID

return

usererror:
  raiserror (100000, 16, 1, @errmsg)
  rollback transaction
  return

error:
  raiserror (@errno, 16, 1, @errparent, @errchild)
  rollback transaction
end
