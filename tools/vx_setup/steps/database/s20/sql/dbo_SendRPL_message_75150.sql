ALTER PROCEDURE [dbo].[SendRPL_message]
  @Sender int,
  @Category int,
  @ResourceId int,
  @Receiver int,
  @Subject varchar(100),
  @Body varchar(2047),
  @Priority int,
  @DeadDateTime DateTime
AS
BEGIN
  execute SendMessage 0, @Sender, '', @Category, @ResourceId, 0, @Receiver, '', @Subject, @Body, @Priority,
    @DeadDateTime, NULL, NULL, 0
END
